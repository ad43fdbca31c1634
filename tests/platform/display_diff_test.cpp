/*
 * Checks how two screens are compared to find the runs of cells to send to the terminal. Each test
 * starts from a blank screen, changes a copy of it or none, and compares the returned spans in
 * order, by row and then by column. Forced cells count as changed even when equal, a row mask
 * limits the comparison, and a false third argument overrides both screens' likeness.
 */
#include "platform/terminal/display_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

// Cells lie row after row, so with 80 columns (5, 5) is index 405.
constexpr int At(int row, int column) { return row * kScreenColumns + column; }

ScreenCells Blank() {
  ScreenCells cells;
  cells.fill(ScreenCell{' ', 7});
  return cells;
}

// A change to the wanted screen: cells from (row, column) get text in attr.
struct Edit {
  int row, column;
  const char* text;
  int attr = 7;
};

TEST(DisplayDiff, RunsOfChangedCellsRowByRow) {
  // An Edit holds only a pointer to its text, so this string has to outlive the table.
  const std::string dashes(kScreenColumns, '-');
  struct Case {
    const char* what;
    std::vector<Edit> edits;
    // Cell indices as At gives them; -1 names no cell and adds no span.
    std::vector<int> forced;
    std::vector<RowSpan> spans;
  } cases[] = {
      {"nothing changed", {}, {}, {}},
      {"one cell", {{4, 10, "x"}}, {}, {{4, 10, 1}}},
      {"a word is one run", {{0, 0, "Hello"}}, {}, {{0, 0, 5}}},
      {"the same text again is no change", {{3, 5, "   "}}, {}, {}},
      {"only the attribute changes", {{24, 79, " ", 0x1F}}, {}, {{24, 79, 1}}},
      {"a cell kept between two changes splits the run",
       {{7, 0, "ab"}, {7, 3, "c"}},
       {},
       {{7, 0, 2}, {7, 3, 1}}},
      {"rows in order, runs left to right",
       {{9, 70, "zz"}, {2, 40, "q"}, {9, 1, "y"}},
       {},
       {{2, 40, 1}, {9, 1, 1}, {9, 70, 2}}},
      {"a whole row", {{12, 0, dashes.c_str()}}, {}, {{12, 0, 80}}},
      {"the pointer's cells now and before, unchanged, are sent",
       {},
       {At(5, 5), At(6, 0)},
       {{5, 5, 1}, {6, 0, 1}}},
      {"a forced cell joins the run beside it", {{5, 6, "ab"}}, {At(5, 5)}, {{5, 5, 3}}},
      {"no pointer before", {}, {At(0, 0), -1}, {{0, 0, 1}}},
  };
  for (const Case& c : cases) {
    const ScreenCells shown = Blank();
    ScreenCells wanted = shown;
    for (const Edit& e : c.edits) {
      // Nothing stops at the right edge: a text longer than the rest of its row would run on into
      // the next one.
      for (int i = 0; e.text[i] != '\0'; ++i) {
        wanted[At(e.row, e.column + i)] =
            ScreenCell{static_cast<std::uint8_t>(e.text[i]), static_cast<std::uint8_t>(e.attr)};
      }
    }
    const auto spans = ChangedSpans(shown, wanted, true, c.forced);
    // Stops here on a wrong count, since the loop below indexes the expected spans by the returned
    // ones.
    ASSERT_EQ(spans.size(), c.spans.size()) << c.what;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i], c.spans[i]) << c.what << ", run " << i << ": row " << spans[i].row << " column "
                                      << spans[i].column << " length " << spans[i].length;
    }
  }
}

TEST(DisplayDiff, OnlyTheRowsToCompareAndThePointersAreLookedAt) {
  const ScreenCells shown = Blank();
  ScreenCells wanted = shown;
  for (const int row : {2, 7, 11}) wanted[At(row, 3)] = ScreenCell{'x', 7};
  // Row 7 is left out: the caller knows it unchanged. The pointer's row 11
  // is looked at all the same, and a forced cell on row 20 is sent.
  const int forced[] = {At(11, 40), At(20, 0)};
  // Bit r of the mask stands for row r, so 1u << 2 compares row 2 alone. The forced cell at (11,
  // 40) brings in its whole row, which is why the change at (11, 3) is found too.
  const auto spans = ChangedSpans(shown, wanted, true, forced, 1u << 2);
  const std::vector<RowSpan> expected = {{2, 3, 1}, {11, 3, 1}, {11, 40, 1}, {20, 0, 1}};
  EXPECT_EQ(spans, expected);
  // Nothing known of the terminal: every row whatever the rows to compare.
  EXPECT_EQ(ChangedSpans(shown, wanted, false, {}, 0).size(), static_cast<std::size_t>(kScreenRows));
}

TEST(DisplayDiff, NothingKnownOfTheTerminalSendsEveryRowWhole) {
  const ScreenCells cells = Blank();
  const auto spans = ChangedSpans(cells, cells, false);
  ASSERT_EQ(spans.size(), static_cast<std::size_t>(kScreenRows));
  for (int r = 0; r < kScreenRows; ++r) EXPECT_EQ(spans[r], (RowSpan{r, 0, kScreenColumns}));
}

}  // namespace
}  // namespace morvane
