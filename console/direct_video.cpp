// Direct video and window services: single passes over the touched cells of
// the screen model, never moving the cursor or changing the current colours.
#include "console/direct_video.h"

#include <algorithm>
#include <cstdlib>

#include "console/console_state.h"

namespace morvane {

using detail::State;

namespace {

// Passing 255 as a colour never sets attribute 255; it leaves the attributes of the written cells
// as they are.
constexpr int kCharsOnly = 255;

// Both spellings must be tested before the colour is cut to a byte, since -1 cut to eight bits is
// 255 as well.
bool CharsOnly(int color) { return color == kCharsOnly || color == -1; }

// Services given any other page return without drawing, so nothing meant for another page lands on
// the visible one.
bool DisplayedPage(int page) { return page == -1 || page == 0 || page == 255; }

// Rows and columns count from 1, so row 1, column 1 is index 0. Nothing is checked here: column 0
// would give the last cell of the row above, so callers test the range before or after.
int CellIndex(int row, int column) { return (row - 1) * kScreenColumns + (column - 1); }

// Mends the wide glyphs around cells first .. last (indices), row by row.
void Mend(int first, int last) {
  // Each turn handles the part of the range within one row. With 80 columns, cells 75 to 165 are
  // mended as 75-79, 80-159 and 160-165. An empty range, first past last, does nothing.
  while (first <= last) {
    const int row_last = std::min(last, first - first % kScreenColumns + kScreenColumns - 1);
    detail::MendWide(first, row_last);
    first = row_last + 1;
  }
}

void MendRect(int top, int left, int bottom, int right) {
  for (int row = top; row <= bottom; ++row) detail::MendWide(CellIndex(row, left), CellIndex(row, right));
}

// Writes text into consecutive cells from a cell index on; stops at the
// screen's end.
void WriteRun(std::string_view text, int index, int color) {
  // Text longer than the row runs on into the next one. An index past the screen needs no test of
  // its own: end then lies at or below index, and both the loop and Mend do nothing.
  if (text.empty() || index < 0) return;
  auto& cells = ScreenBuffer();
  const int end = std::min<int>(kScreenCells, index + static_cast<int>(text.size()));
  const bool chars_only = CharsOnly(color);
  const auto attr = static_cast<std::uint8_t>(color);
  for (int i = index, t = 0; i < end; ++i, ++t) {
    cells[i].ch = static_cast<std::uint8_t>(text[t]);
    if (!chars_only) cells[i].attr = attr;
  }
  Mend(index, end - 1);
}

// Writes cells (one per column) from a cell index on, within one row; a
// wide glyph whose trail would fall past the row's end becomes a blank.
void WriteCells(const CellGlyph* glyphs, int count, int index, int color) {
  if (count <= 0 || index < 0 || index >= kScreenCells) return;
  auto& cells = ScreenBuffer();
  // The index of the first cell of the next row. With 80 columns, index 75 and count 10, row_end
  // is 80, so five glyphs are written and the rest are dropped.
  const int row_end = index - index % kScreenColumns + kScreenColumns;
  const int end = std::min(row_end, index + count);
  const bool chars_only = CharsOnly(color);
  const auto attr = static_cast<std::uint8_t>(color);
  for (int i = index, t = 0; i < end; ++i, ++t) {
    cells[i].ch = glyphs[t];
    if (!chars_only) cells[i].attr = attr;
  }
  // The last written cell cannot hold the left half of a wide glyph, as its trail was cut off by
  // the count or the row's end. In the same way a trail in the first cell has lost its left half.
  // Both become blanks before the neighbours are mended.
  if (cells[end - 1].ch.IsWide()) cells[end - 1].ch = CellGlyph(' ');
  if (cells[index].ch.IsTrail()) cells[index].ch = CellGlyph(' ');
  detail::MendWide(index, end - 1);
}

// True when each byte can go into a cell of its own, which lets callers skip the layout by
// CellsOfText. Control bytes fail the test as well as bytes from 0x80 on; empty text passes.
bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

int CursorIndex() { return CellIndex(CursorNow().row, CursorNow().column); }

struct Rect {
  int top, left, bottom, right;
  // Both corners belong to the rectangle, so a single cell, with top equal to bottom and left
  // equal to right, is valid. The loops below index cells without further checks and rely on this
  // test.
  bool Valid() const {
    return top >= 1 && left >= 1 && bottom <= kScreenRows && right <= kScreenColumns && top <= bottom &&
           left <= right;
  }
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

// Hides the mouse pointer for the life of the guard.
struct PointerHidden {
  PointerHidden() { MouseHide(); }
  ~PointerHidden() { MouseShow(); }
  PointerHidden(const PointerHidden&) = delete;
  PointerHidden& operator=(const PointerHidden&) = delete;
};

struct BoxStyle {
  std::uint8_t horizontal, vertical, top_left, top_right, bottom_left, bottom_right;
};

// Styles 1 to 4 are code page 437 frames: single, double, double horizontals with single
// verticals, and single horizontals with double verticals. Any other number is itself the
// character for the whole frame, so style 42 draws it in asterisks.
BoxStyle StyleOf(int style) {
  switch (style) {
    case 1: return {196, 179, 218, 191, 192, 217};
    case 2: return {205, 186, 201, 187, 200, 188};
    case 3: return {205, 179, 213, 184, 212, 190};
    case 4: return {196, 186, 214, 183, 211, 189};
    default: {
      const auto c = static_cast<std::uint8_t>(style);
      return {c, c, c, c, c, c};
    }
  }
}

// Row and column must already be known to lie on the screen.
void Put(ScreenCells& cells, int row, int column, std::uint8_t ch, int color) {
  const int index = CellIndex(row, column);
  ScreenCell& cell = cells[index];
  cell.ch = ch;
  if (!CharsOnly(color)) cell.attr = static_cast<std::uint8_t>(color);
  // A byte's glyph is narrow: only a half of a wide glyph beside it can
  // need mending.
  if ((column > 1 && cells[index - 1].ch.IsHalfOfWide()) ||
      (column < kScreenColumns && cells[index + 1].ch.IsHalfOfWide()))
    detail::MendWide(index, index);
}

// The adapter class of each display code, for FastPrintDirect.
int AdapterClassOf(int code) {
  switch (code) {
    case 1:
    case 2:
    case 4:
    case 6: return 1;
    case 3: return 2;
    case 5:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11: return 3;
    default: return 0;
  }
}

void Blank(ScreenCell& cell) { cell.ch = ' '; }

}  // namespace

int DetectDisplayType() {
  auto& s = State();
  // The terminal is asked only while the stored type is 0; after that the stored answer is
  // returned.
  if (s.display_type == 0) {
    // The terminal answers for NO_COLOR too: it shows no colours then.
    const bool colors = s.devices.terminal && s.devices.terminal->HasColors();
    s.display_type = colors ? 7 : 1;
  }
  return s.display_type;
}

void FastPrint(std::string_view text, int color) { WriteRun(text, CursorIndex(), color); }

void FastPrintOnPage(std::string_view text, int color, int page) {
  if (DisplayedPage(page)) FastPrint(text, color);
}

// The guard lives until the function returns, so the pointer comes back only after the text is in
// the cells.
void MouseFastPrint(std::string_view text, int color) {
  PointerHidden hidden;
  FastPrint(text, color);
}

void FastPrintAt(std::string_view text, int row, int column, int color) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return;
  WriteRun(text, CellIndex(row, column), color);
}

void FastPrintDirect(std::string_view text, int color, int adapter_class, int row, int column) {
  // A negative class is a display code with its sign turned: -7 becomes code 7, which is class 3.
  // Unknown codes give class 0 and print nothing. The class only decides whether to print; the
  // drawing is the same for all three.
  if (adapter_class < 0) adapter_class = AdapterClassOf(-adapter_class);
  if (adapter_class < 1 || adapter_class > 3) return;
  FastPrintAt(text, row, column, color);
}

// The length of text on entry is the number of characters to read, running on across row ends. The
// string is never resized, and characters that would come from beyond the screen keep their old
// value.
void ReadScreenText(int row, int column, std::string& text) {
  const auto& cells = State().cells;
  const int start = CellIndex(row, column);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int index = start + static_cast<int>(i);
    if (index < 0 || index >= kScreenCells) break;
    text[i] = static_cast<char>(cells[index].ch);
  }
}

void PrintArrayWindow(const std::string* first, int rows, int first_char, int width, int color) {
  if (!first || rows <= 0 || width <= 0) return;
  auto& cells = ScreenBuffer();
  const bool chars_only = CharsOnly(color);
  const auto attr = static_cast<std::uint8_t>(color);
  // first_char counts from 1, and anything lower is taken as 1. With first_char 3, the left column
  // of the window shows line[2].
  const auto from = static_cast<std::size_t>(std::max(first_char, 1) - 1);
  int index = CursorIndex();
  for (int r = 0; r < rows; ++r, index += kScreenColumns) {
    const std::string& line = first[r];
    for (int i = 0; i < width; ++i) {
      const int cell = index + i;
      if (cell < 0 || cell >= kScreenCells) break;
      const std::size_t at = from + static_cast<std::size_t>(i);
      // Past the end of the line the window is filled with blanks, so a shorter line wipes what a
      // longer one left there.
      cells[cell].ch = at < line.size() ? static_cast<std::uint8_t>(line[at]) : ' ';
      if (!chars_only) cells[cell].attr = attr;
    }
    if (index >= 0 && index < kScreenCells) Mend(index, std::min(index + width, kScreenCells) - 1);
  }
}

void FastPrintUtf8At(std::string_view text, int row, int column, int color, int columns) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return;
  // A negative count means the rest of the row: at column 78 of 80 that is three columns.
  if (columns < 0) columns = kScreenColumns - column + 1;
  if (IsAscii(text)) {
    // WriteRun would carry on into the next row, so the text is cut here to the columns left in
    // this one. WriteCells, used for other text, makes that cut itself.
    WriteRun(text.substr(0, static_cast<std::size_t>(std::min<int>(columns, kScreenColumns - column + 1))),
             CellIndex(row, column), color);
    return;
  }
  const std::vector<CellGlyph> glyphs = CellsOfText(text);
  // The smaller of the two counts is passed, so cells beyond the end of a short text are left
  // alone.
  WriteCells(glyphs.data(), std::min(columns, static_cast<int>(glyphs.size())), CellIndex(row, column), color);
}

void FastPrintCells(std::span<const CellGlyph> glyphs, int row, int column, int color) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return;
  WriteCells(glyphs.data(), static_cast<int>(glyphs.size()), CellIndex(row, column), color);
}

std::string ReadScreenUtf8(int row, int column, int columns) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns || columns <= 0) return {};
  const int start = CellIndex(row, column);
  // The count is limited by the end of the screen, not of the row, so a long read goes on into the
  // following rows.
  const int count = std::min(columns, kScreenCells - start);
  std::vector<CellGlyph> glyphs;
  glyphs.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) glyphs.push_back(State().cells[start + i].ch);
  return TextOfCells(glyphs.data(), glyphs.size());
}

void PrintArrayWindowUtf8(const std::string* first, int rows, int first_column, int width, int color) {
  if (!first || rows <= 0 || width <= 0) return;
  const auto from = static_cast<std::size_t>(std::max(first_column, 1) - 1);
  const int start = CursorIndex();
  // One buffer serves all the rows; both branches below set each of its cells, so nothing of the
  // previous line shows through.
  std::vector<CellGlyph> window(static_cast<std::size_t>(width));
  for (int r = 0; r < rows; ++r) {
    const int index = start + r * kScreenColumns;
    if (index < 0 || index >= kScreenCells) break;
    const std::string& line = first[r];
    if (IsAscii(line)) {
      for (int i = 0; i < width; ++i) {
        const std::size_t at = from + static_cast<std::size_t>(i);
        window[static_cast<std::size_t>(i)] = at < line.size() ? CellGlyph(static_cast<unsigned char>(line[at])) : CellGlyph();
      }
    } else {
      // The whole line is laid out before the window is cut from it, because first_column counts
      // screen columns and a byte offset would not match them. A wide glyph cut by the window's
      // edge is blanked in WriteCells.
      const std::vector<CellGlyph> glyphs = CellsOfText(line);
      for (int i = 0; i < width; ++i) {
        const std::size_t at = from + static_cast<std::size_t>(i);
        window[static_cast<std::size_t>(i)] = at < glyphs.size() ? glyphs[at] : CellGlyph();
      }
    }
    WriteCells(window.data(), width, index, color);
  }
}

void DrawBox(int top, int left, int bottom, int right, int style, int color) {
  const Rect r{top, left, bottom, right};
  // A frame needs at least three rows and three columns, so that there is an inside; anything
  // smaller draws nothing. The inside is left untouched.
  if (!r.Valid() || bottom < top + 2 || right < left + 2) return;
  const BoxStyle s = StyleOf(style);
  auto& cells = ScreenBuffer();
  Put(cells, top, left, s.top_left, color);
  for (int c = left + 1; c < right; ++c) Put(cells, top, c, s.horizontal, color);
  Put(cells, top, right, s.top_right, color);
  for (int row = top + 1; row < bottom; ++row) {
    Put(cells, row, left, s.vertical, color);
    Put(cells, row, right, s.vertical, color);
  }
  Put(cells, bottom, left, s.bottom_left, color);
  for (int c = left + 1; c < right; ++c) Put(cells, bottom, c, s.horizontal, color);
  Put(cells, bottom, right, s.bottom_right, color);
}

void DrawBoxOnPage(int top, int left, int bottom, int right, int style, int color, int page) {
  if (DisplayedPage(page)) DrawBox(top, left, bottom, right, style, color);
}

void ClearRectOnPage(int top, int left, int bottom, int right, int color, int page) {
  const Rect r{top, left, bottom, right};
  if (!DisplayedPage(page) || !r.Valid()) return;
  auto& cells = ScreenBuffer();
  for (int row = top; row <= bottom; ++row)
    for (int c = left; c <= right; ++c) Put(cells, row, c, ' ', color);
  MendRect(top, left, bottom, right);
}

void PaintRectOnPage(int top, int left, int bottom, int right, int color, int page) {
  const Rect r{top, left, bottom, right};
  // Only attributes change here, so a characters-only colour leaves nothing to do, and no wide
  // glyph needs mending.
  if (!DisplayedPage(page) || !r.Valid() || CharsOnly(color)) return;
  auto& cells = ScreenBuffer();
  const auto attr = static_cast<std::uint8_t>(color);
  for (int row = top; row <= bottom; ++row)
    for (int c = left; c <= right; ++c) cells[CellIndex(row, c)].attr = attr;
}

void PaintRect(int top, int left, int bottom, int right, int color) {
  PointerHidden hidden;
  PaintRectOnPage(top, left, bottom, right, color, -1);
}

void ScrollRectUp(int top, int left, int bottom, int right, int count, int page) {
  const Rect r{top, left, bottom, right};
  if (!DisplayedPage(page) || !r.Valid() || count <= 0) return;
  // A count of the full height or more skips the copying and blanks the whole rectangle.
  count = std::min(count, r.Height());
  auto& cells = ScreenBuffer();
  // Rows are copied from the top down so that each is read before it is overwritten. For rows 5 to
  // 10 and count 2, rows 7-10 move to 5-8, then 9 and 10 are blanked. Blanking changes only the
  // character; the attributes there stay.
  for (int row = top; row <= bottom - count; ++row)
    std::copy_n(&cells[CellIndex(row + count, left)], r.Width(), &cells[CellIndex(row, left)]);
  for (int row = bottom - count + 1; row <= bottom; ++row)
    for (int c = left; c <= right; ++c) Blank(cells[CellIndex(row, c)]);
  // The move can split wide glyphs that straddle the left or right edge of the rectangle, so its
  // rows are mended at the end.
  MendRect(top, left, bottom, right);
}

void ScrollRectDown(int top, int left, int bottom, int right, int count, int page) {
  const Rect r{top, left, bottom, right};
  if (!DisplayedPage(page) || !r.Valid() || count <= 0) return;
  count = std::min(count, r.Height());
  auto& cells = ScreenBuffer();
  // The copy runs from the bottom up, or rows still to be moved would be overwritten. For rows 5
  // to 10 and count 2, row 8 goes to 10 first and row 5 to 7 last; then 5 and 6 are blanked.
  for (int row = bottom; row >= top + count; --row)
    std::copy_n(&cells[CellIndex(row - count, left)], r.Width(), &cells[CellIndex(row, left)]);
  for (int row = top; row < top + count; ++row)
    for (int c = left; c <= right; ++c) Blank(cells[CellIndex(row, c)]);
  MendRect(top, left, bottom, right);
}

void ScrollRectLeft(int top, int left, int bottom, int right, int count, int page) {
  const Rect r{top, left, bottom, right};
  if (!DisplayedPage(page) || !r.Valid() || count <= 0) return;
  count = std::min(count, r.Width());
  auto& cells = ScreenBuffer();
  for (int row = top; row <= bottom; ++row) {
    // Going left to right reads each cell before it is overwritten. For columns 10 to 20 and count
    // 3, columns 13-20 move to 10-17 and 18-20 are blanked.
    for (int c = left; c <= right - count; ++c) cells[CellIndex(row, c)] = cells[CellIndex(row, c + count)];
    for (int c = right - count + 1; c <= right; ++c) Blank(cells[CellIndex(row, c)]);
  }
  MendRect(top, left, bottom, right);
}

void ScrollRectRight(int top, int left, int bottom, int right, int count, int page) {
  const Rect r{top, left, bottom, right};
  if (!DisplayedPage(page) || !r.Valid() || count <= 0) return;
  count = std::min(count, r.Width());
  auto& cells = ScreenBuffer();
  for (int row = top; row <= bottom; ++row) {
    // The mirror of the left scroll must go right to left. For columns 10 to 20 and count 3,
    // column 17 goes to 20 first, and 10-12 are blanked at the end.
    for (int c = right; c >= left + count; --c) cells[CellIndex(row, c)] = cells[CellIndex(row, c - count)];
    for (int c = left; c < left + count; ++c) Blank(cells[CellIndex(row, c)]);
  }
  MendRect(top, left, bottom, right);
}

void SaveRectPage0(int top, int left, int bottom, int right, std::span<SavedCell> buffer) {
  const Rect r{top, left, bottom, right};
  if (!r.Valid()) return;
  const auto& cells = State().cells;
  std::size_t w = 0;
  for (int row = top; row <= bottom; ++row)
    for (int c = left; c <= right && w < buffer.size(); ++c, ++w) buffer[w].cell = cells[CellIndex(row, c)];
}

// The buffer carries no shape, so the rectangle must have the width it was saved with, or the rows
// come back shifted. Cells for which a short buffer has no entry keep what they show.
void RestoreRectPage0(int top, int left, int bottom, int right, std::span<const SavedCell> buffer) {
  const Rect r{top, left, bottom, right};
  if (!r.Valid()) return;
  auto& cells = ScreenBuffer();
  std::size_t w = 0;
  for (int row = top; row <= bottom; ++row)
    for (int c = left; c <= right && w < buffer.size(); ++c, ++w) cells[CellIndex(row, c)] = buffer[w].cell;
  // A saved edge may hold just one half of a wide glyph, and the cells outside may have changed
  // since, so the halves are matched up again.
  MendRect(top, left, bottom, right);
}

void SaveRect(int top, int left, int bottom, int right, std::span<SavedCell> buffer) {
  PointerHidden hidden;
  SaveRectPage0(top, left, bottom, right, buffer);
}

void RestoreRect(int top, int left, int bottom, int right, std::span<const SavedCell> buffer) {
  PointerHidden hidden;
  RestoreRectPage0(top, left, bottom, right, buffer);
}

SavedArea SaveArea(int top, int left, int bottom, int right) {
  const Rect r{top, left, bottom, right};
  // An invalid rectangle gives an empty area, which agrees with SaveRect storing nothing for it.
  SavedArea area(r.Valid() ? static_cast<std::size_t>(r.Width() * r.Height()) : 0);
  SaveRect(top, left, bottom, right, area);
  return area;
}

// ---- mouse pointer --------------------------------------------------------

int MouseReset() {
  // The whole mouse state is replaced, so position, limits and show count all return to their
  // starting values, and the terminal is asked again whether it has a mouse.
  auto& s = State();
  detail::MouseDriver fresh;
  fresh.present = s.devices.terminal && s.devices.terminal->HasMouse();
  // A reset driver hides the pointer and centres it on the screen.
  fresh.x = 320;
  fresh.y = 96;
  s.mouse = fresh;
  // A reset driver also takes back its own pointer look.
  if (fresh.present) s.devices.terminal->SetPointerLook(fresh.text_fg, fresh.text_bg);
  s.dirty = true;
  return s.mouse.present ? -1 : 0;
}

void MouseShow() {
  auto& m = State().mouse;
  if (!m.present) return;
  // The count stops at 0, so extra calls cannot be saved up against a later MouseHide.
  if (m.show_count < 0) ++m.show_count;
  State().dirty = true;
}

void MouseHide() {
  auto& m = State().mouse;
  if (!m.present) return;
  // There is no lower limit: after two calls it takes two of MouseShow to undo them.
  --m.show_count;
  State().dirty = true;
}

void MouseSetPos(int x, int y) {
  auto& m = State().mouse;
  if (!m.present) return;
  // A position outside the limits is moved to the nearest edge, not refused. std::clamp requires
  // that each minimum is not above its maximum.
  m.x = std::clamp(x, m.min_x, m.max_x);
  m.y = std::clamp(y, m.min_y, m.max_y);
  State().dirty = true;
}

}  // namespace morvane
