// The display's difference (see display_diff.h).
#include "platform/terminal/display_diff.h"

#include <algorithm>
#include <cstring>

namespace morvane {

std::vector<RowSpan> ChangedSpans(const ScreenCells& shown, const ScreenCells& wanted, bool shown_valid,
                                  std::span<const int> forced, std::uint32_t rows_to_compare) {
  std::vector<RowSpan> spans;
  auto is_forced = [&](int index) { return std::find(forced.begin(), forced.end(), index) != forced.end(); };
  for (int r = 0; r < kScreenRows; ++r) {
    const int base = r * kScreenColumns;
    if (!shown_valid) {
      spans.push_back(RowSpan{r, 0, kScreenColumns});
      continue;
    }
    bool row_forced = false;
    for (const int index : forced) row_forced |= index >= base && index < base + kScreenColumns;
    if (!row_forced && (rows_to_compare & (1u << r)) == 0) continue;  // known to be unchanged
    if (!row_forced && std::memcmp(&wanted[base], &shown[base], kScreenColumns * sizeof(ScreenCell)) == 0)
      continue;  // the row is shown as it is
    // Only a row holding a forced cell looks for one at each cell.
    auto current = [&](int col) {
      return wanted[base + col] == shown[base + col] && !(row_forced && is_forced(base + col));
    };
    int c = 0;
    while (c < kScreenColumns) {
      if (current(c)) {
        ++c;
        continue;
      }
      const int start = c;
      while (c < kScreenColumns && !current(c)) ++c;
      spans.push_back(RowSpan{r, start, c - start});
    }
  }
  return spans;
}

}  // namespace morvane
