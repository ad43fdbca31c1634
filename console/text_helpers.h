// Small pure helpers on integers, colour pairs, texts and arrays of lines.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

int ColorAttr(int foreground, int background);
int LeadingBlankCount(std::string_view text);
int IsBlank(std::string_view text);
// Elements e, e-1, ..., e-n+1 (e points into a contiguous array).
int LastNonEmptyLine(const std::string* e, int n);
void ArrayInsertLine(std::string* k, std::string& v, int n);
void ArrayDeleteLine(std::string* k, int n);

}  // namespace morvane
