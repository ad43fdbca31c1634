// Small pure helpers on integers, colour pairs, texts and arrays of lines.
#include "console/text_helpers.h"

#include <utility>

namespace morvane {

// A foreground of 16 to 31 sets the blink bit: 30 on 1 gives 14 + 16 + 128 = 158.
int ColorAttr(int foreground, int background) {
  return (foreground & 15) + 16 * (background & 7) + ((foreground & 16) ? 128 : 0);
}

int LeadingBlankCount(std::string_view text) {
  int n = 0;
  while (n < static_cast<int>(text.size()) && (text[n] == ' ' || text[n] == '\0')) ++n;
  return n;
}

int IsBlank(std::string_view text) {
  return LeadingBlankCount(text) == static_cast<int>(text.size()) ? -1 : 0;
}

int LastNonEmptyLine(const std::string* e, int n) {
  for (int i = 0; i < n; ++i)
    if (!e[-i].empty()) return n - i;
  return 0;
}

// Touches k[0] to k[n], so n + 1 elements must exist; the old k[n] travels down to k[0] and leaves
// in v.
void ArrayInsertLine(std::string* k, std::string& v, int n) {
  if (n < 1) return;
  for (int i = n; i >= 1; --i) std::swap(k[i], k[i - 1]);
  std::swap(k[0], v);
}

// The removed k[0] ends up in k[n], uncleared.
void ArrayDeleteLine(std::string* k, int n) {
  if (n < 1) return;
  for (int i = 0; i < n; ++i) std::swap(k[i], k[i + 1]);
}

}  // namespace morvane
