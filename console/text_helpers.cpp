// Small pure helpers on integers, colour pairs, texts and arrays of lines.
#include "console/text_helpers.h"

#include <utility>

namespace morvane {

// Foreground values 16 to 31 also set the attribute's top bit: 23 on 1 gives 7 + 16 + 128 = 151.
int ColorAttr(int foreground, int background) {
  return (foreground & 15) + 16 * (background & 7) + ((foreground & 16) ? 128 : 0);
}

namespace {

template <class View>
int LeadingBlanks(View text) {
  int n = 0;
  while (n < static_cast<int>(text.size()) && (text[n] == ' ' || text[n] == '\0')) ++n;
  return n;
}

// e points at the last of n lines and the search goes backwards: with n = 3 and only e[0] empty,
// the result is 2.
template <class Line>
int LastNonEmpty(const Line* e, int n) {
  for (int i = 0; i < n; ++i)
    if (!e[-i].empty()) return n - i;
  return 0;
}

// Needs elements k[0] to k[n]. A B C with n = 2 becomes v A B, and v is left holding C, the line
// pushed out.
template <class Line>
void InsertAt(Line* k, Line& v, int n) {
  if (n < 1) return;
  for (int i = n; i >= 1; --i) std::swap(k[i], k[i - 1]);
  std::swap(k[0], v);
}

// The deleted line is not emptied but ends up in k[n]: A B C with n = 2 becomes B C A.
template <class Line>
void DeleteAt(Line* k, int n) {
  if (n < 1) return;
  for (int i = 0; i < n; ++i) std::swap(k[i], k[i + 1]);
}

}  // namespace

int LeadingBlankCount(std::string_view text) { return LeadingBlanks(text); }
int LeadingBlankCount(std::u32string_view text) { return LeadingBlanks(text); }

// Gives -1 for true; an empty text counts as blank.
int IsBlank(std::string_view text) {
  return LeadingBlankCount(text) == static_cast<int>(text.size()) ? -1 : 0;
}
int IsBlank(std::u32string_view text) {
  return LeadingBlankCount(text) == static_cast<int>(text.size()) ? -1 : 0;
}

int LastNonEmptyLine(const std::string* e, int n) { return LastNonEmpty(e, n); }
int LastNonEmptyLine(const std::u32string* e, int n) { return LastNonEmpty(e, n); }

void ArrayInsertLine(std::string* k, std::string& v, int n) { InsertAt(k, v, n); }
void ArrayInsertLine(std::u32string* k, std::u32string& v, int n) { InsertAt(k, v, n); }

void ArrayDeleteLine(std::string* k, int n) { DeleteAt(k, n); }
void ArrayDeleteLine(std::u32string* k, int n) { DeleteAt(k, n); }

}  // namespace morvane
