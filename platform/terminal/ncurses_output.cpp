// The ncursesw terminal's output: PC colours as colour pairs, cells as code
// page 437 glyphs, the screen centred in a larger window, drawing only the
// runs of cells that changed (display_diff.h), the mouse pointer's cell,
// the cursor and its shape, and the notice of a window too small.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/terminal/display_diff.h"
#include "platform/terminal/ncurses_terminal_impl.h"
#include "platform/terminal/terminal_restore.h"

namespace morvane {
namespace {

enum class CursorShape { Underline, HalfBlock, Block };

CursorShape ShapeOf(const CursorState& c) {
  const int height = c.stop_line > 7 ? 14 : 8;
  const double start = static_cast<double>(c.start_line) / height;
  if (start < 0.25) return CursorShape::Block;
  if (start > 0.7) return CursorShape::Underline;
  return CursorShape::HalfBlock;
}

}  // namespace

// The colour pair of a style: pair 0 is white on black, so the pair number
// 7 holds black on black.
int NcursesTerminal::Impl::PairFor(const CellStyle& style) const {
  int combo = 0;
  if (mode == ColorDepth::Sixteen) combo = style.foreground + 16 * style.background;
  if (mode == ColorDepth::Eight) combo = style.foreground + 8 * style.background;
  if (combo == 7) return 0;
  if (combo == 0) return 7;
  return combo;
}

void NcursesTerminal::Impl::SetUpColors() {
  made.fill(MadeCell{});  // made for another colour depth
  const char* no_color = std::getenv("NO_COLOR");
  if ((no_color != nullptr && *no_color != '\0') || !has_colors()) {
    mode = ColorDepth::Mono;
    return;
  }
  if (start_color() != OK) {
    mode = ColorDepth::Mono;
    return;
  }
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    mode = ColorDepth::Sixteen;
    for (int combo = 0; combo < 128; ++combo) {
      if (combo == 7) continue;
      init_extended_pair(combo == 0 ? 7 : combo, combo & 15, combo >> 4);
    }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    mode = ColorDepth::Eight;
    for (int combo = 0; combo < 64; ++combo) {
      if (combo == 7) continue;
      init_extended_pair(combo == 0 ? 7 : combo, combo & 7, combo >> 3);
    }
  } else {
    mode = ColorDepth::Mono;
  }
}

// The look of a cell; pointer: the mouse pointer is over it. Without
// colours the pointer shows as the opposite of the cell's own reversal,
// whatever colours its look would give, so that it is always seen.
namespace {

// The characters that set the direction of the text after them (embeddings,
// overrides, isolates and marks).
bool IsDirectionControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

cchar_t NcursesTerminal::Impl::MakeCell(ScreenCell cell, bool pointer) const {
  CellStyle style;
  if (pointer && mode == ColorDepth::Mono) {
    style = StyleOf(cell, mode);
    style.reverse = !style.reverse;
    if (pointer_bg != -1) style.blink = false;
  } else {
    style = StyleOf(pointer ? PointerCell(cell, pointer_fg, pointer_bg) : cell, mode);
  }
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= A_BOLD;
  if (style.blink) attrs |= A_BLINK;
  if (style.reverse) attrs |= A_REVERSE;
  int pair = PairFor(style);
  // The glyph's characters, its base and marks, as many as a cell holds.
  wchar_t text[CCHARW_MAX + 1] = {static_cast<wchar_t>(style.glyph), L'\0'};
  const std::string_view utf8 = cell.ch.Shown();
  const auto first_lead = utf8.empty() ? 0u : static_cast<unsigned char>(utf8[0]);
  const std::size_t first_length = first_lead < 0x80    ? 1
                                   : first_lead >= 0xF0 ? 4
                                   : first_lead >= 0xE0 ? 3
                                                        : 2;
  // One character (most cells: letters, frames, shades) is the style's
  // glyph already; a base with marks ("e" U+0301 too) is decoded whole.
  if (style.glyph != U' ' && utf8.size() > first_length) {
    // The glyph's UTF-8 is well formed (cell_glyph.h): decoded in place.
    std::size_t n = 0;
    for (std::size_t at = 0; at < utf8.size() && n < static_cast<std::size_t>(CCHARW_MAX);) {
      const auto lead = static_cast<unsigned char>(utf8[at]);
      const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      char32_t c = length == 1 ? lead : lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
      for (std::size_t i = 1; i < length && at + i < utf8.size(); ++i)
        c = (c << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
      at += length;
      // A direction override or isolate would reorder what the terminal
      // shows after it: the cell keeps it, the terminal never gets it.
      if (IsDirectionControl(c)) continue;
      text[n++] = static_cast<wchar_t>(c);
    }
    if (n == 0) text[n++] = L' ';
    text[n] = L'\0';
  }
  cchar_t cc{};
  setcchar(&cc, text, attrs, static_cast<short>(pair), &pair);
  return cc;
}

const cchar_t& NcursesTerminal::Impl::CellFor(ScreenCell cell) {
  const auto key = std::bit_cast<std::uint64_t>(cell);
  MadeCell& slot = made[(key * 0x9E3779B97F4A7C15ull) >> (64 - kMadeBits)];
  if (!slot.valid || slot.key != key) {
    slot.key = key;
    slot.cell = MakeCell(cell, false);
    slot.valid = true;
  }
  return slot.cell;
}

void NcursesTerminal::Impl::Relayout() {
  int rows = 0, cols = 0;
  getmaxyx(stdscr, rows, cols);
  if (rows == layout_rows && cols == layout_cols) return;
  layout_rows = rows;
  layout_cols = cols;
  too_small = rows < kScreenRows || cols < kScreenColumns;
  top = too_small ? 0 : (rows - kScreenRows) / 2;
  left = too_small ? 0 : (cols - kScreenColumns) / 2;
  shown_valid = false;
  wbkgdset(stdscr, ' ');
  werase(stdscr);
  clearok(stdscr, TRUE);
}

void NcursesTerminal::Impl::SetVisibility(int visibility) {
  if (visibility == shown_visibility) return;
  curs_set(visibility);
  shown_visibility = visibility;
}

void NcursesTerminal::Impl::ShowTooSmallNotice() {
  // What is missing, in the words of what to do about it.
  const int wider = std::max(kScreenColumns - layout_cols, 0);
  const int taller = std::max(kScreenRows - layout_rows, 0);
  char columns[40] = "", rows[40] = "";
  if (wider > 0) std::snprintf(columns, sizeof columns, "%d column%s wider", wider, wider == 1 ? "" : "s");
  if (taller > 0) std::snprintf(rows, sizeof rows, "%d row%s taller", taller, taller == 1 ? "" : "s");
  char text[240];
  std::snprintf(text, sizeof text,
                "Morvane needs a terminal of at least 80 x 25; this one is %d x %d. Make it %s%s%s, "
                "or press q to end.",
                layout_cols, layout_rows, columns, wider > 0 && taller > 0 ? " and " : "", rows);
  // Wrapped at blanks to the window's width, as many lines as it has.
  const std::string_view notice(text);
  const std::size_t width = static_cast<std::size_t>(std::max(layout_cols, 1));
  werase(stdscr);
  std::size_t pos = 0;
  for (int row = 0; row < layout_rows && pos < notice.size(); ++row) {
    std::size_t len = std::min(width, notice.size() - pos);
    if (pos + len < notice.size() && notice[pos + len] != ' ') {
      const std::size_t blank = notice.rfind(' ', pos + len);
      if (blank != std::string_view::npos && blank > pos) len = blank - pos;
    }
    mvwaddnstr(stdscr, row, 0, notice.data() + pos, static_cast<int>(len));
    pos += len;
    while (pos < notice.size() && notice[pos] == ' ') ++pos;
  }
  SetVisibility(0);
  wnoutrefresh(stdscr);
  doupdate();
}

// The cursor's shape where the terminal can change it: DECSCUSR, or the
// Linux console's own sizes.
void NcursesTerminal::Impl::ShowCursorShape(const CursorState& cursor) {
  if (!(cursor_shape_known || linux_console) || !cursor.visible) return;
  const CursorShape shape = ShapeOf(cursor);
  const int code = static_cast<int>(shape);
  if (code == shown_shape) return;
  char seq[16];
  int len = 0;
  if (linux_console) {
    // Underline, lower half, full block.
    static constexpr int kSize[] = {2, 4, 6};
    len = std::snprintf(seq, sizeof seq, "\033[?%dc", kSize[code]);
  } else {
    // A terminal has no half block: it shows as a block.
    len = std::snprintf(seq, sizeof seq, "\033[%d q", shape == CursorShape::Underline ? 3 : 1);
  }
  terminal_restore::WriteAll(fd, seq, static_cast<std::size_t>(len));
  shown_shape = code;
}

void NcursesTerminal::Impl::Render() {
  if (!active || !have_last) return;
  Relayout();
  if (too_small) {
    ShowTooSmallNotice();
    return;
  }
  const int pointer_index = (last_pointer_row >= 1 && last_pointer_row <= kScreenRows &&
                             last_pointer_column >= 1 && last_pointer_column <= kScreenColumns)
                                ? (last_pointer_row - 1) * kScreenColumns + (last_pointer_column - 1)
                                : -1;
  // The cells as they are to look are the last ones with the pointer's cell
  // in its look: that cell is put into `last` for the diff only (no copy of
  // the whole screen), and its own look goes back at once.
  const ScreenCell under_pointer = pointer_index >= 0 ? last[pointer_index] : ScreenCell{};
  const ScreenCell pointer_look =
      pointer_index >= 0 ? PointerCell(under_pointer, pointer_fg, pointer_bg) : ScreenCell{};
  auto wanted = [&](int index) { return index == pointer_index ? pointer_look : last[index]; };
  // When the pointer moves or changes its look, the cells it is in and was
  // in are drawn again whatever they hold: a look may leave a cell's
  // colours as they are, and without colours the pointer is its own look.
  const bool redraw_pointer = pointer_index != drawn_pointer_index || pointer_look_changed;
  const int forced[] = {pointer_index, drawn_pointer_index};
  if (pointer_index >= 0) last[pointer_index] = pointer_look;
  const std::vector<RowSpan> spans =
      ChangedSpans(shown, last, shown_valid,
                   redraw_pointer ? std::span<const int>(forced) : std::span<const int>(), rows_changed);
  if (pointer_index >= 0) last[pointer_index] = under_pointer;
  rows_changed = 0;
  cchar_t run[kScreenColumns];
  for (RowSpan span : spans) {
    // A wide glyph is drawn whole: a run never starts on its trail nor
    // ends on its first half.
    const int row_base = span.row * kScreenColumns;
    if (span.column > 0 && last[row_base + span.column].ch.IsTrail()) {
      --span.column;
      ++span.length;
    }
    if (span.column + span.length < kScreenColumns &&
        last[row_base + span.column + span.length - 1].ch.IsWide())
      ++span.length;
    const int base = row_base + span.column;
    int count = 0;
    for (int i = 0; i < span.length; ++i) {
      shown[base + i] = wanted(base + i);
      // The terminal library covers a trail with the wide glyph before it.
      if (last[base + i].ch.IsTrail()) continue;
      run[count++] = base + i == pointer_index ? MakeCell(last[base + i], true) : CellFor(last[base + i]);
    }
    mvwadd_wchnstr(stdscr, top + span.row, left + span.column, run, count);
  }
  const bool changed = !shown_valid || !spans.empty();
  shown_valid = true;
  drawn_pointer_index = pointer_index;
  pointer_look_changed = false;
  const CursorState& cur = last_cursor;
  if (!changed && cur == shown_cursor) return;  // nothing to send
  shown_cursor = cur;
  const bool on_screen =
      cur.row >= 1 && cur.row <= kScreenRows && cur.column >= 1 && cur.column <= kScreenColumns;
  if (cur.visible && on_screen) {
    wmove(stdscr, top + cur.row - 1, left + cur.column - 1);
    SetVisibility(1);
  } else {
    SetVisibility(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
  ShowCursorShape(cur);
}

}  // namespace morvane
