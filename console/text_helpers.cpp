// Small pure helpers on integers, colour pairs, texts and arrays of lines.
#include "console/text_helpers.h"

#include <utility>

namespace morvane {

int MaxInt(int a, int b) { return a > b ? a : b; }
int MinInt(int a, int b) { return a < b ? a : b; }

int ColorAttr(int foreground, int background) {
  return (foreground & 15) + 16 * (background & 7) + ((foreground & 16) ? 128 : 0);
}

int StringLength(std::string_view text) { return static_cast<int>(text.size()); }

int FirstCharCode(std::string_view text) {
  return text.empty() ? -1 : static_cast<unsigned char>(text[0]);
}

int LeadingBlankCount(std::string_view text) {
  int n = 0;
  while (n < static_cast<int>(text.size()) && (text[n] == ' ' || text[n] == '\0')) ++n;
  return n;
}

int IsBlank(std::string_view text) {
  return LeadingBlankCount(text) == static_cast<int>(text.size()) ? -1 : 0;
}

int InstrRevWild(int start, std::string_view text, std::string_view pattern) {
  const int p = static_cast<int>(pattern.size());
  const int t = static_cast<int>(text.size());
  if (p > t) return 0;
  int search_end = t;
  if (start != -1 && start + p - 1 <= t) search_end = start + p - 1;
  if (p == 0) return search_end + 1;
  for (int e = search_end; e >= p; --e) {
    bool match = true;
    for (int i = 0; i < p && match; ++i) {
      const char pc = pattern[p - 1 - i];
      match = pc == '?' || pc == text[e - 1 - i];
    }
    if (match) return e - p + 1;
  }
  return 0;
}

int LastNonEmptyLine(const std::string* e, int n) {
  for (int i = 0; i < n; ++i)
    if (!e[-i].empty()) return n - i;
  return 0;
}

void ArrayInsertLine(std::string* k, std::string& v, int n) {
  if (n < 1) return;
  for (int i = n; i >= 1; --i) std::swap(k[i], k[i - 1]);
  std::swap(k[0], v);
}

void ArrayDeleteLine(std::string* k, int n) {
  if (n < 1) return;
  for (int i = 0; i < n; ++i) std::swap(k[i], k[i + 1]);
}

}  // namespace morvane
