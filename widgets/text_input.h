// The one-line text input field: edits a text in a field of fixed width at
// the cursor, with overwrite and insert modes, word moves and clearing keys,
// and tells the caller whether the user went forward, backward or cancelled.
#pragma once

#include <string>

namespace morvane {

// ExitCode values of TextInput.
inline constexpr int kTextInputForward = 0;
inline constexpr int kTextInputBackward = 1;
inline constexpr int kTextInputEscape = 2;

// The caller puts the cursor on the field's first cell; the field takes
// MaxLength cells to the right on that row. Text is the initial text and, on
// return, the edited text without the field's fill blanks (also after
// Escape). DigitsOnly and UpperCase are flags (non-zero = true). Every cell of
// the field is written in FieldColor. A Text longer than MaxLength is refused:
// the call returns at once with ExitCode 0 and changes nothing.
void TextInput(std::string& Text, int MaxLength, int DigitsOnly, int UpperCase, int& ExitCode,
               int FieldColor);

}  // namespace morvane
