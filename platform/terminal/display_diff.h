// The display's difference: which cells of the 25 x 80 screen must be sent
// to the terminal so that it shows the wanted cells, as runs of changed
// cells within a row. A pure function, so that the terminal backend only
// draws the runs it is given.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/terminal/terminal.h"

namespace morvane {

// Cells row (0-24), columns column .. column + length - 1 (0-79).
struct RowSpan {
  int row = 0;
  int column = 0;
  int length = 0;
  friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

// The runs of cells where wanted differs from shown, row by row, left to
// right. With shown_valid false (nothing is known of what the terminal
// shows) every row is one run of 80. The cells of forced (indices row * 80
// + column; out-of-range ones are ignored) count as changed whatever they
// hold: the mouse pointer's cell now and before, when the pointer has
// moved or changed its look. Only the rows whose bit is set in
// rows_to_compare (bit r for row r) and the rows of forced cells are
// compared; the caller clears a bit when it knows the row is unchanged.
inline constexpr std::uint32_t kEveryRow = (1u << kScreenRows) - 1;
std::vector<RowSpan> ChangedSpans(const ScreenCells& shown, const ScreenCells& wanted, bool shown_valid,
                                  std::span<const int> forced = {},
                                  std::uint32_t rows_to_compare = kEveryRow);

}  // namespace morvane
