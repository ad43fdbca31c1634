// The form editor for a column of fixed-width text fields shown one under
// the other (the card entry and edit screens): the cursor moves freely
// between the fields and along each, typed characters overwrite in place,
// Del and Ins shift within the field, and Escape ends the editing. It draws
// nothing at the start; the caller has already shown the fields.
#pragma once

#include <span>
#include <string>

namespace morvane {

// Edits Fields in place. Field k (1-based) lies on row TopRow + k - 1 from
// column LeftColumn over Widths[k-1] cells; the number of fields is the
// smaller of the two sizes. Fields hold UTF-8; every field is kept exactly
// as wide as its width in screen columns (a shorter one is padded with
// blanks, a longer one cut, when the call starts; a wide character never
// straddles the field's end). Every printable character typed is taken as
// itself but "{", "|", "}" and "~"; a wide character takes two columns, and
// a combining mark typed alone joins the character before the cursor.
// Typed text is shown in the colours in force at the call. Returns on
// Escape with the cursor hidden where it stood.
void FieldEditor(int TopRow, int LeftColumn, std::span<std::string> Fields, std::span<const int> Widths);

}  // namespace morvane
