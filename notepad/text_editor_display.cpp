// The text editor's window on the screen: the cursor and its shape, full
// and one-line redraws, scrolling to the cursor, polling keys and the
// mouse, the pending trim and the free-memory test.
#include <algorithm>

#include "console/console.h"
#include "console/device_services.h"
#include "console/direct_video.h"
#include "console/text_helpers.h"
#include "notepad/text_editor_parts.h"

namespace morvane::editing {

// ---- screen -------------------------------------------------------------

void Editor::ShowCursor() {
  // The cursor's line or column may be scrolled out of the window, which can put its cell outside
  // the screen, so both are clamped before MoveCursor gets them.
  const int row = std::clamp(CursorRow(), 1, kScreenRows);
  const int column = std::clamp(CursorScreenColumn(), 1, kScreenColumns);
  MoveCursor(row, column, 1);
}

void Editor::SetCursorShape() {
  const int b = h_.bottom_line;
  if (h_.insert_mode == kInsertMode) {
    MoveCursor(kKeep, kKeep, kKeep, b / 2, b);
  } else {
    MoveCursor(kKeep, kKeep, kKeep, b - 1, b);
  }
}

void Editor::WriteUnits(const ColumnLine& units, int row, int column, int color) {
  std::vector<CellGlyph> glyphs;
  h_.codec.Glyphs(units, 0, units.size(), glyphs);
  FastPrintCells(glyphs, row, column, color);
}

void Editor::WriteWindow(int first, int rows, int from, int count, int row, int column, int color) {
  std::vector<CellGlyph> glyphs;
  const ColumnLine none;
  for (int r = 0; r < rows; ++r) {
    const int n = first + r;
    const ColumnLine& line = n >= 1 && n <= LastIndex() ? t_.Peek(n) : none;
    h_.codec.Glyphs(line, static_cast<std::size_t>(std::max(from, 1) - 1), static_cast<std::size_t>(count),
                    glyphs);
    FastPrintCells(glyphs, row + r, column, color);
  }
}

void Editor::FullRedraw() {
  MoveCursor(s_.WindowTop, s_.WindowLeft, 0);
  MouseHide();
  // Rows past the array's end (only when the caller gave too small an
  // array) show blanks.
  WriteWindow(s_.TopLine, s_.Rows, s_.LeftColumn, s_.Columns, s_.WindowTop, s_.WindowLeft, s_.TextAttr);
  MouseShow();
  // Cleared only after the window is drawn. All requests set this one flag, so several of them
  // before a redraw are met by drawing once.
  t_.redraw_requested = false;
}

void Editor::RedrawCurrentLine(int color) {
  const int row = CursorRow();
  if (row < s_.WindowTop || row > BottomRow()) {
    RequestRedraw();
    return;
  }
  // The row is built at full window width, so blanks overwrite what is left on the screen of a
  // line that has become shorter.
  h_.image.assign(static_cast<std::size_t>(s_.Columns), U' ');
  const ColumnLine part = VisiblePart(t_.Peek(s_.CursorLine), s_.LeftColumn, s_.Columns);
  h_.image.replace(0, part.size(), part);
  MoveCursor(row, s_.WindowLeft, 0);
  MouseHide();
  WriteUnits(h_.image, row, s_.WindowLeft, color);
  MouseShow();
}

// Writes text at the cursor's cell, cut at the window's right edge.
void Editor::WriteAtCursor(const ColumnLine& text) {
  if (!CursorInWindow()) return;
  // Counts the cursor's own cell: with the right edge at 80 and the cursor at screen column 78
  // there is room for 3 units.
  const int room = RightEdge() - CursorScreenColumn() + 1;
  MoveCursor(CursorRow(), CursorScreenColumn());
  MouseHide();
  WriteUnits(text.substr(0, static_cast<std::size_t>(std::max<int>(room, 0))), CursorRow(),
             CursorScreenColumn(), s_.TextAttr);
  MouseShow();
}

void Editor::OffTrail(int direction) {
  const ColumnLine& line = CurrentLine();
  const int at = s_.CursorColumn - 1;
  // Index 0 is left out because a right half needs a left half before it. With a wide character in
  // columns 5 and 6, a cursor on 6 goes to 7 or back to 5, depending on the direction.
  if (at < 1 || at >= static_cast<int>(line.size()) || line[static_cast<std::size_t>(at)] != kTrailUnit)
    return;
  s_.CursorColumn = static_cast<int16_t>(s_.CursorColumn + (direction > 0 ? 1 : -1));
}

// Moves the window, never the cursor, and by the least that is needed, except to the left: there
// the cursor becomes the last column shown if LeftColumn can stay at 1 or more. Column 100 in 80
// columns gives LeftColumn 21, column 30 gives 1.
void Editor::EnsureCursorVisible() {
  const int left = s_.LeftColumn, top = s_.TopLine;
  if (s_.CursorColumn >= s_.LeftColumn + s_.Columns) {
    s_.LeftColumn = static_cast<int16_t>(s_.CursorColumn - s_.Columns + 1);
  } else if (s_.CursorColumn < s_.LeftColumn) {
    s_.LeftColumn = static_cast<int16_t>(std::max<int>(1, s_.CursorColumn - s_.Columns + 1));
  }
  if (s_.CursorLine >= s_.TopLine + s_.Rows) {
    s_.TopLine = static_cast<int16_t>(s_.CursorLine - s_.Rows + 1);
  } else if (s_.CursorLine < s_.TopLine) {
    s_.TopLine = s_.CursorLine;
  }
  if (left != s_.LeftColumn || top != s_.TopLine) RequestRedraw();
}

void Editor::ScrollToCursorDown() {
  s_.CursorLine = static_cast<int16_t>(std::min<int>(s_.CursorLine, static_cast<int16_t>(LastIndex())));
  const int n = s_.CursorLine - s_.TopLine - s_.Rows + 1;
  if (n <= 0) return;
  s_.TopLine = static_cast<int16_t>(s_.TopLine + n);
  if (n > s_.Rows) {  // more than the window: draw it whole
    RequestRedraw();
    return;
  }
  MouseHide();
  ScrollRectUp(s_.WindowTop, s_.WindowLeft, BottomRow(), RightEdge(), n, -1);
  // Only the n rows opened by the scroll are written, from the bottom up: k = 1 is the cursor's
  // line on the last row.
  for (int k = 1; k <= n; ++k) {
    const ColumnLine part = VisiblePart(t_.Peek(s_.CursorLine - k + 1), s_.LeftColumn, s_.Columns);
    WriteUnits(part, s_.WindowTop + s_.Rows - k, s_.WindowLeft, kCharactersOnly);
  }
  MouseShow();
}

void Editor::ScrollToCursorUp() {
  s_.CursorLine = static_cast<int16_t>(std::max<int>(s_.CursorLine, 1));
  const int n = s_.TopLine - s_.CursorLine;
  if (n <= 0) return;
  s_.TopLine = static_cast<int16_t>(s_.TopLine - n);
  if (n > s_.Rows) {
    RequestRedraw();
    return;
  }
  MouseHide();
  ScrollRectDown(s_.WindowTop, s_.WindowLeft, BottomRow(), RightEdge(), n, -1);
  // TopLine now equals the cursor line, so window row k shows line CursorLine + k - 1, and the
  // loop ends with the cursor's own line on the top row.
  for (int k = n; k >= 1; --k) {
    const ColumnLine part = VisiblePart(t_.Peek(s_.CursorLine + k - 1), s_.LeftColumn, s_.Columns);
    WriteUnits(part, s_.WindowTop + k - 1, s_.WindowLeft, s_.TextAttr);
  }
  MouseShow();
}

void Editor::ScrollToCursorLeft() {
  s_.CursorColumn = static_cast<int16_t>(std::max<int>(s_.CursorColumn, 1));
  const int n = s_.LeftColumn - s_.CursorColumn;
  if (n <= 0) return;
  s_.LeftColumn = static_cast<int16_t>(s_.LeftColumn - n);
  if (n > s_.Columns) {
    RequestRedraw();
    return;
  }
  MouseHide();
  ScrollRectRight(s_.WindowTop, s_.WindowLeft, BottomRow(), RightEdge(), n, -1);
  MoveCursor(s_.WindowTop, s_.WindowLeft);
  // Rows below the end of the array have no text to write: TopLine 90 of 100 lines in 25 rows
  // leaves 11 rows.
  const int shown = std::min<int>(s_.Rows, std::max<int>(LastIndex() - s_.TopLine + 1, 0));
  if (shown > 0)
    WriteWindow(s_.TopLine, shown, s_.LeftColumn, n, s_.WindowTop, s_.WindowLeft, kCharactersOnly);
  MouseShow();
}

void Editor::ScrollToCursorRight() {
  // Right lets a step start from column 255 and relies on this clamp to hold the cursor there.
  s_.CursorColumn = static_cast<int16_t>(std::min<int>(s_.CursorColumn, 255));
  const int n = s_.CursorColumn - s_.LeftColumn - s_.Columns + 1;
  if (n <= 0) return;
  s_.LeftColumn = static_cast<int16_t>(s_.LeftColumn + n);
  if (n > s_.Columns) {
    RequestRedraw();
    return;
  }
  MouseHide();
  ScrollRectLeft(s_.WindowTop, s_.WindowLeft, BottomRow(), RightEdge(), n, -1);
  MoveCursor(s_.WindowTop, s_.WindowLeft + s_.Columns - n);
  const int shown = std::min<int>(s_.Rows, std::max<int>(LastIndex() - s_.TopLine + 1, 0));
  if (shown > 0) {
    // The strip opened at the right starts at the first column that was hidden before: if
    // LeftColumn went from 1 to 2 in 80 columns, n is 1 and column 81 is drawn at the right edge.
    WriteWindow(s_.TopLine, shown, s_.LeftColumn + s_.Columns - n, n, s_.WindowTop,
                s_.WindowLeft + s_.Columns - n, kCharactersOnly);
  }
  MouseShow();
}

void Editor::PollInput(std::string& key) {
  key = ReadKeyNoWait().String();
  int status = 0, count = 0, x = 0, y = 0;
  MouseButtonPress(1, status, count, x, y);
  s_.MousePresses = static_cast<int16_t>(count);
  int buttons = 0;
  // The present state is asked for only when no press was counted, so a button that is held down
  // still updates the position. With neither, MouseRow and MouseColumn keep their last values.
  if (count == 0) MouseState(x, y, buttons);
  if (count != 0 || buttons != 0) {
    // Pixels count from 0 and cells from 1: with 8 pixels per row, y = 16 is row 3.
    s_.MouseRow = static_cast<int16_t>(y / h_.pixel_rows + 1);
    s_.MouseColumn = static_cast<int16_t>(x / 8 + 1);
  }
}

void Editor::MouseStep() {
  if (s_.MousePresses == 0) return;
  // A press outside the window is left in MousePresses; only one that moves the cursor is used up.
  if (s_.MouseRow < s_.WindowTop || s_.MouseRow > BottomRow() || s_.MouseColumn < s_.WindowLeft ||
      s_.MouseColumn > RightEdge()) {
    return;
  }
  s_.CursorLine = static_cast<int16_t>(s_.TopLine + s_.MouseRow - s_.WindowTop);
  s_.CursorColumn = static_cast<int16_t>(s_.LeftColumn + s_.MouseColumn - s_.WindowLeft);
  s_.MousePresses = 0;
}

void Editor::PendingTrim() {
  // The trim waits until the cursor has left the line, so blanks typed at its end are not taken
  // away while it is still being edited.
  if (!h_.trim_pending || s_.CursorLine == h_.trim_line) return;
  if (h_.trim_line >= 1 && h_.trim_line <= LastIndex()) TrimTrailingBlanks(t_.Line(h_.trim_line));
  h_.trim_pending = false;
}

// The line text is measured against a fixed store of kTextStoreCapacity
// bytes: every character of every line of the array counts.
void Editor::FreeMemoryTest() {
  long used = 0;
  for (const ColumnLine& line : *t_.lines) used += static_cast<long>(line.size());
  // This only warns and sets the status; the text is not changed. The sum is signed, so a text
  // larger than the store gives a negative rest and also counts as low.
  if (kTextStoreCapacity - used < kLowTextMemory) {
    Beep();
    s_.Status = kEditorStatusLowMemory;
  }
}

}  // namespace morvane::editing
