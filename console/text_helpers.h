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

// The same over lines of screen columns (one unit per column; the text
// editor's lines of UTF-8 text as it edits them).
int LeadingBlankCount(std::u32string_view text);
int IsBlank(std::u32string_view text);
int LastNonEmptyLine(const std::u32string* e, int n);
void ArrayInsertLine(std::u32string* k, std::u32string& v, int n);
void ArrayDeleteLine(std::u32string* k, int n);

}  // namespace morvane
