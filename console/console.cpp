// The console: screen model and text output at the cursor, sound, waits,
// date and time, printer 1. The input pump and the key stream are in
// console_input.cpp, tunes in music.cpp, the waits in waiting.cpp.
#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "console/console_state.h"

namespace morvane {
namespace detail {

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

std::unique_ptr<RunPartBase>& RunPartSlot(const void* tag) { return State().run_parts[tag]; }

std::int64_t NowMs() {
  auto* clock = State().devices.clock;
  return clock ? clock->MonotonicMs() : 0;
}

}  // namespace detail

using detail::ConsoleState;
using detail::State;

// ---- installation -------------------------------------------------------

void InstallConsole(const ConsoleDevices& devices) {
  ConsoleState& s = State();
  {
    // The run parts go first, while the rest of the state still stands.
    auto parts = std::move(s.run_parts);
    s.run_parts.clear();
  }
  s = ConsoleState{};
  s.devices = devices;
  for (auto& c : s.cells) c = ScreenCell{' ', 7};
  s.dirty = true;
}

const ConsoleDevices& InstalledDevices() { return State().devices; }

void RenderScreen() {
  ConsoleState& s = State();
  if (!s.devices.terminal) return;
  int prow = 0, pcol = 0;
  if (s.mouse.present && s.mouse.show_count == 0) {
    prow = s.mouse.y / 8 + 1;
    pcol = s.mouse.x / 8 + 1;
  }
  if (!s.dirty && prow == s.shown_pointer_row && pcol == s.shown_pointer_column) return;
  s.devices.terminal->Present(s.cells, s.cursor, prow, pcol);
  s.dirty = false;
  s.shown_pointer_row = prow;
  s.shown_pointer_column = pcol;
}

ScreenCells& ScreenBuffer() {
  State().dirty = true;
  return State().cells;
}

void detail::MendWide(int first, int last) {
  auto& cells = State().cells;
  const int row_start = first - first % kScreenColumns;
  const int row_end = row_start + kScreenColumns;  // one past the row's last cell
  // Most writes touch no half of a wide glyph: nothing to mend.
  bool any_half = false;
  for (int i = std::max(first - 1, row_start), end = std::min(last + 1, row_end - 1); i <= end; ++i)
    any_half |= cells[i].ch.IsHalfOfWide();
  if (!any_half) return;
  auto mend = [&](int i) {
    if (i < row_start || i >= row_end) return;
    CellGlyph& g = cells[i].ch;
    if (g.IsTrail() && (i == row_start || !cells[i - 1].ch.IsWide())) g = CellGlyph(' ');
    else if (g.IsWide() && (i + 1 == row_end || !cells[i + 1].ch.IsTrail()))
      g = CellGlyph(' ');
  };
  // Left to right, so that a wide glyph blanked frees its trail after it.
  for (int i = first - 1; i <= last + 1; ++i) mend(i);
}

ScreenCell GetCell(int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return {};
  return State().cells[(row - 1) * kScreenColumns + (column - 1)];
}

const CursorState& CursorNow() { return State().cursor; }

// ---- screen operations --------------------------------------------------

namespace {

std::uint8_t TextAttribute() { return detail::MakeAttribute(State().foreground, State().background); }

// Rows 1-24 move up one row; row 24 becomes blank in the current colours.
void ScrollTextWindow() {
  auto& cells = State().cells;
  std::copy(cells.begin() + kScreenColumns, cells.begin() + 24 * kScreenColumns, cells.begin());
  std::fill(cells.begin() + 23 * kScreenColumns, cells.begin() + 24 * kScreenColumns,
            ScreenCell{' ', TextAttribute()});
}

void LineEnd() {
  ConsoleState& s = State();
  s.dirty = true;
  if (s.cursor.row < 24) {
    ++s.cursor.row;
  } else if (s.cursor.row == 24) {
    ScrollTextWindow();
  } else {
    s.cursor.row = 24;
  }
  s.cursor.column = 1;
}

// Writes one glyph at the cursor in the current colours and moves on; a
// wide glyph takes its trail too, and starts a new row when only the last
// column is left (that column becomes a blank).
void PutGlyph(const CellGlyph& glyph) {
  ConsoleState& s = State();
  int row = std::clamp(s.cursor.row, 1, kScreenRows);
  int col = std::clamp(s.cursor.column, 1, kScreenColumns);
  const std::uint8_t attr = TextAttribute();
  if (glyph.IsWide() && col == kScreenColumns) {
    const int index = (row - 1) * kScreenColumns + (col - 1);
    s.cells[index] = ScreenCell{' ', attr};
    detail::MendWide(index, index);
    s.cursor.row = row;
    LineEnd();
    row = s.cursor.row;
    col = s.cursor.column;
  }
  const int index = (row - 1) * kScreenColumns + (col - 1);
  s.cells[index] = ScreenCell{glyph, attr};
  int last = index;
  if (glyph.IsWide()) s.cells[++last] = ScreenCell{CellGlyph::Trail(), attr};
  // Mended only when a half of a wide glyph is here or beside (the common
  // narrow glyph between narrow ones needs nothing).
  if (glyph.IsHalfOfWide() || (col > 1 && s.cells[index - 1].ch.IsHalfOfWide()) ||
      (last % kScreenColumns != kScreenColumns - 1 && s.cells[last + 1].ch.IsHalfOfWide()))
    detail::MendWide(index, last);
  s.dirty = true;
  col += last - index;
  if (col >= kScreenColumns) {
    s.cursor.row = row;
    LineEnd();
  } else {
    s.cursor.column = col + 1;
  }
}

void PutChar(std::uint8_t ch) { PutGlyph(CellGlyph(ch)); }

}  // namespace

void ClearScreen() {
  ConsoleState& s = State();
  s.cells.fill(ScreenCell{' ', TextAttribute()});
  s.cursor.row = 1;
  s.cursor.column = 1;
  s.dirty = true;
}

void SetColors(int foreground, int background) {
  if (foreground != kKeep) State().foreground = foreground;
  if (background != kKeep) State().background = background;
}

int CurrentForeground() { return State().foreground; }
int CurrentBackground() { return State().background; }
int CurrentAttribute() { return TextAttribute(); }

void MoveCursor(int row, int column, int visible, int start_line, int stop_line) {
  CursorState& c = State().cursor;
  if (row != kKeep) c.row = std::clamp(row, 1, kScreenRows);
  if (column != kKeep) c.column = std::clamp(column, 1, kScreenColumns);
  if (visible != kKeep) c.visible = visible != 0;
  if (start_line != kKeep) c.start_line = start_line;
  if (stop_line != kKeep) c.stop_line = stop_line;
  State().dirty = true;
}

void PrintText(std::string_view text) {
  // As PutChar for each byte, a row's stretch at a time: code page 437
  // glyphs are all narrow, so only the stretch's edges can need mending.
  ConsoleState& s = State();
  const std::uint8_t attr = TextAttribute();
  std::size_t at = 0;
  while (at < text.size()) {
    const int row = std::clamp(s.cursor.row, 1, kScreenRows);
    const int col = std::clamp(s.cursor.column, 1, kScreenColumns);
    const int index = (row - 1) * kScreenColumns + (col - 1);
    const int count = static_cast<int>(std::min<std::size_t>(text.size() - at, kScreenColumns - col + 1));
    for (int i = 0; i < count; ++i)
      s.cells[index + i] = ScreenCell{CellGlyph(static_cast<std::uint8_t>(text[at + i])), attr};
    detail::MendWide(index, index + count - 1);
    s.dirty = true;
    at += static_cast<std::size_t>(count);
    if (col + count - 1 >= kScreenColumns) {
      s.cursor.row = row;
      LineEnd();
    } else {
      s.cursor.column = col + count;
    }
  }
}

void PrintUtf8(std::string_view text) {
  for (const CellGlyph& glyph : CellsOfText(text))
    if (!glyph.IsTrail()) PutGlyph(glyph);
}

void PrintUtf8Columns(std::string_view text, int columns) {
  ConsoleState& s = State();
  const int row = std::clamp(s.cursor.row, 1, kScreenRows);
  const int col = std::clamp(s.cursor.column, 1, kScreenColumns);
  columns = std::clamp(columns, 0, kScreenColumns - col + 1);
  if (columns == 0) return;
  std::vector<CellGlyph> glyphs = CellsOfText(text);
  glyphs.resize(static_cast<std::size_t>(columns), CellGlyph());
  if (glyphs.back().IsWide()) glyphs.back() = CellGlyph();
  const std::uint8_t attr = TextAttribute();
  const int index = (row - 1) * kScreenColumns + (col - 1);
  for (int i = 0; i < columns; ++i)
    s.cells[index + i] = ScreenCell{glyphs[static_cast<std::size_t>(i)], attr};
  detail::MendWide(index, index + columns - 1);
  s.dirty = true;
  if (col + columns > kScreenColumns) {
    s.cursor.row = row;
    LineEnd();
  } else {
    s.cursor.column = col + columns;
  }
}

void PrintLine(std::string_view text) {
  PrintText(text);
  LineEnd();
}

std::string NumberForm(std::int64_t value) {
  const std::string digits = std::to_string(value);
  return value < 0 ? digits + " " : " " + digits + " ";
}

void PrintInteger(int value) { PrintText(NumberForm(static_cast<std::int16_t>(value))); }

std::string FormatPicture(std::string_view picture, double value) {
  const auto last_place = picture.find_last_of("#.");
  if (last_place == std::string_view::npos) return std::string(picture);
  const std::string_view field = picture.substr(0, last_place + 1);
  const std::string_view literal = picture.substr(last_place + 1);
  const auto point = field.find('.');
  const int digit_places = static_cast<int>(point == std::string_view::npos ? field.size() : point);
  const int decimals = point == std::string_view::npos ? 0 : static_cast<int>(field.size() - point - 1);
  const int width = static_cast<int>(field.size());

  // Locale-independent: the point is always ".", whatever the user's locale.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::string number(buffer, result.ec == std::errc{} ? result.ptr : buffer);
  if (number == "-0" || number.find_first_not_of("-0.") == std::string::npos) {
    // A value that rounds to zero shows without a sign.
    if (number[0] == '-') number.erase(0, 1);
  }
  const auto dot = number.find('.');
  int integer_part = static_cast<int>(dot == std::string::npos ? number.size() : dot);
  const bool below_one = number.starts_with("0.") || number.starts_with("-0.");
  if (integer_part > digit_places && below_one && integer_part - 1 <= digit_places) {
    // A value below 1 shows its "0" only where a place is free for it.
    number.erase(dot - 1, 1);
    --integer_part;
  }
  std::string out;
  if (integer_part > digit_places) {
    out = "%" + number;
  } else {
    out.assign(static_cast<std::size_t>(std::max(0, width - static_cast<int>(number.size()))), ' ');
    out += number;
  }
  out += literal;
  return out;
}

void PrintPicture(std::string_view picture, double value, bool end_line) {
  PrintText(FormatPicture(picture, value));
  if (end_line) LineEnd();
}

void TabToColumn(int column) {
  column = std::clamp(column, 1, kScreenColumns);
  if (State().cursor.column > column) LineEnd();
  while (State().cursor.column < column) PutChar(' ');
}

int CellChar(int row, int column) { return GetCell(row, column).ch; }
int ScreenCursorRow() { return State().cursor.row; }
int ScreenCursorColumn() { return State().cursor.column; }

// ---- sound, time, command line ------------------------------------------
// Tunes are in music.cpp, the waits in waiting.cpp.

void Beep() {
  if (auto* speaker = State().devices.speaker) speaker->Bell();
}

LocalDateTime NowLocal() {
  auto* clock = State().devices.clock;
  return clock ? clock->Now() : LocalDateTime{};
}

std::string DateText() {
  const LocalDateTime t = NowLocal();
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", t.month, t.day, t.year);
  return buffer;
}

std::string TimeText() {
  const LocalDateTime t = NowLocal();
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buffer;
}

std::string CommandLine() {
  std::string line = State().devices.command_line;
  const auto end = line.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string::npos) line.resize(end);
  const auto start = line.find_first_not_of(' ');
  line.erase(0, start == std::string::npos ? line.size() : start);
  for (char& c : line)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return line;
}

// ---- printer 1 ----------------------------------------------------------
// The lines are formatted here and queued for printer 1; the device
// services hand the queue over and end the jobs.

namespace {

void PrinterEndLine() {
  ConsoleState& s = State();
  s.printer_line += "\r\n";
  s.printer_queue += s.printer_line;
  s.printer_line.clear();
}

}  // namespace

void PrinterPrintText(std::string_view text) { State().printer_line += text; }

void PrinterPrintLine(std::string_view text) {
  PrinterPrintText(text);
  PrinterEndLine();
}

void PrinterPrintPicture(std::string_view picture, double value, bool end_line) {
  PrinterPrintText(FormatPicture(picture, value));
  if (end_line) PrinterEndLine();
}

void PrinterTabToColumn(int column) {
  std::string& line = State().printer_line;
  if (static_cast<int>(line.size()) + 1 > column) PrinterEndLine();
  if (static_cast<int>(line.size()) + 1 < column) line.resize(static_cast<std::size_t>(column - 1), ' ');
}

}  // namespace morvane
