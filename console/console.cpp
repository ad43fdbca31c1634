// The console: screen model, text output at the cursor, key stream with
// function-key texts and hot keys, sound, waits, date and time, printer 1.
#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <vector>

#include "console/console_state.h"
#include "platform/text/unicode_text.h"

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

namespace {

void TakeMouse(const MouseEvent& event) {
  MouseDriver& m = State().mouse;
  if (!m.present) return;
  m.x = std::clamp(event.x, m.min_x, m.max_x);
  m.y = std::clamp(event.y, m.min_y, m.max_y);
  const int pressed = event.buttons & ~m.buttons;
  for (int b = 0; b < 3; ++b) {
    if (pressed & (1 << b)) {
      ++m.presses[b];
      m.press_x[b] = m.x;
      m.press_y[b] = m.y;
    }
  }
  m.buttons = event.buttons & 7;
  m.unseen = true;
  if (m.show_count == 0) State().dirty = true;
}

// Mouse reports that arrive together (a tap's press and release, a drag's
// moves) are taken into the state one at a time: the next only once a query
// has seen the one before, so that a caller polling the mouse sees a press
// and its release on successive passes. Where nobody has asked about the
// mouse for kMouseHoldMs, reports that have waited that long are taken
// without being seen, and nothing old is left over for a later caller.
constexpr std::int64_t kMouseHoldMs = 200;

bool NextMouseDue(const ConsoleState& s) {
  if (s.later_mouse.empty()) return false;
  if (!s.mouse.unseen) return true;
  const std::int64_t now = NowMs();
  return now - s.mouse.last_query_ms >= kMouseHoldMs &&
         now - s.later_mouse.front().arrived_ms >= kMouseHoldMs;
}

}  // namespace

std::int64_t HeldMouseDueMs() {
  const ConsoleState& s = State();
  if (s.later_mouse.empty()) return -1;
  if (!s.mouse.unseen) return NowMs();
  return std::max(s.mouse.last_query_ms, s.later_mouse.front().arrived_ms) + kMouseHoldMs;
}

namespace {

// Returns true when the event was a mouse report taken into the state.
bool TakeEvent(const InputEvent& event) {
  ConsoleState& s = State();
  switch (event.type) {
    case InputEvent::Type::Key: {
      const KeyEvent& k = event.key;
      if (k.alt) s.last_alt_ms = NowMs();
      if (k.ch == 0 && k.scan >= scan::F1 && k.scan <= scan::F10) {
        HotKey& hot = s.hot_keys[k.scan - scan::F1 + 1];
        if (hot.armed) {
          hot.pending = true;
          return false;
        }
      }
      s.keys.push_back(k);
      return false;
    }
    case InputEvent::Type::Mouse:
      if (s.mouse.unseen || !s.later_mouse.empty()) {
        s.later_mouse.push_back(LaterMouse{event.mouse, NowMs()});
        return false;
      }
      TakeMouse(event.mouse);
      return true;
    case InputEvent::Type::Hangup:
      // The terminal is gone; every stored card is already on disk.
      s.hung_up = true;
      return false;
  }
  return false;
}

}  // namespace

// After a hang-up the program ends: TerminalHungUp unwinds to the
// program's start, which ends it with status 129. Where it is unwinding
// already, no input comes any more.
bool NoInputAfterHangUp(const ConsoleState& s) {
  if (!s.hung_up) return false;
  if (std::uncaught_exceptions() == 0) throw TerminalHungUp{};
  return true;
}

bool PumpInput(int timeout_ms) {
  ConsoleState& s = State();
  if (!s.devices.terminal || NoInputAfterHangUp(s)) return false;
  bool mouse_taken = false;
  while (NextMouseDue(s)) {
    TakeMouse(s.later_mouse.front().event);
    s.later_mouse.pop_front();
    mouse_taken = true;
    timeout_ms = 0;
  }
  if (timeout_ms != 0) RenderScreen();
  InputEvent event;
  if (!s.devices.terminal->Poll(event, timeout_ms < 0 ? -1 : timeout_ms)) return mouse_taken;
  mouse_taken |= TakeEvent(event);
  // Take whatever else is already waiting (a pasted burst, a mouse drag).
  for (int i = 0; i < 256 && !s.hung_up && s.devices.terminal->Poll(event, 0); ++i)
    mouse_taken |= TakeEvent(event);
  NoInputAfterHangUp(s);
  return true;
}

void MouseStateSeen() {
  MouseDriver& m = State().mouse;
  m.unseen = false;
  m.last_query_ms = NowMs();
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

// ---- keyboard -----------------------------------------------------------

namespace {

Key RawKey(const KeyEvent& k) {
  if (k.ch == 0 && k.unicode != 0) return Key::Unicode(k.unicode);
  return k.ch != 0 ? Key::Character(k.ch) : Key::Extended(k.scan);
}

// A key as the console's reads give it: a function key with a text gives the text.
Key TranslatedKey(const KeyEvent& k) {
  if (k.ch == 0 && k.scan >= scan::F1 && k.scan <= scan::F10) {
    const std::string& text = State().function_key_text[k.scan - scan::F1 + 1];
    if (!text.empty()) return Key::FromText(text);
  }
  return RawKey(k);
}

// Takes the next key out of the stream. A key read without Alt shows that
// Alt is no longer held.
KeyEvent PopKey() {
  ConsoleState& s = State();
  KeyEvent k = s.keys.front();
  s.keys.pop_front();
  if (!k.alt) s.last_alt_ms = -1'000'000;
  s.last_read_alt = k.alt;
  return k;
}

// Waits until a key is in the stream. Never services hot keys.
KeyEvent NextKeyWaiting() {
  while (State().keys.empty()) detail::WaitForNewInput();
  return PopKey();
}

}  // namespace

bool detail::AnyHotKeyPending() {
  for (const auto& h : State().hot_keys)
    if (h.pending && h.armed && !h.running) return true;
  return false;
}

Key ReadKeyNoWait() {
  ConsoleState& s = State();
  if (s.keys.empty()) detail::PumpInput(0);
  Key result;
  if (!s.keys.empty()) result = TranslatedKey(PopKey());
  ServiceHotKeys();
  return result;
}

std::string WaitKeys(int n) {
  std::string typed;
  while (static_cast<int>(typed.size()) < n) typed += TranslatedKey(NextKeyWaiting()).String();
  ServiceHotKeys();
  return typed;
}

std::string ReadLine(std::string_view prompt) {
  PrintText(prompt);
  std::string line;  // UTF-8
  const bool was_visible = State().cursor.visible;
  MoveCursor(kKeep, kKeep, 1);
  for (;;) {
    const Key key = TranslatedKey(NextKeyWaiting());
    if (key.IsCharacter('\r')) break;
    if (key.IsCharacter('\b')) {
      if (!line.empty()) {
        // The last character goes, and the columns it took.
        std::size_t last = 0;
        for (std::size_t at = 0; at < line.size();) {
          last = at;
          at += IsValidUtf8(line) ? GraphemeAt(line, at).bytes.size() : 1;
        }
        const int columns = ShownColumns(line) - ShownColumns(std::string_view(line).substr(0, last));
        line.erase(last);
        for (int i = 0; i < columns; ++i) {
          CursorState& c = State().cursor;
          if (c.column > 1) {
            --c.column;
          } else if (c.row > 1) {
            --c.row;
            c.column = kScreenColumns;
          }
          const int index = (c.row - 1) * kScreenColumns + c.column - 1;
          State().cells[index] = ScreenCell{' ', TextAttribute()};
          detail::MendWide(index, index);
        }
        State().dirty = true;
      }
      continue;
    }
    if (key.IsCharacter() && key.Char() < 32 && key.UnicodeChar() == 0) continue;
    if (key.Empty() || key.IsExtended()) continue;
    std::string text;
    if (key.IsCharacter()) {
      text = key.Utf8();
    } else {
      for (const char ch : key.String()) text += Key::Character(static_cast<unsigned char>(ch)).Utf8();
    }
    // A mark typed alone goes onto the character before it on the screen
    // too: that character is written again with it, in the same columns.
    if (!line.empty() && IsValidUtf8(line) && IsValidUtf8(text) && GraphemeAt(text, 0).columns == 0) {
      std::size_t last = 0;
      for (std::size_t at = 0; at < line.size(); at += GraphemeAt(line, at).bytes.size()) last = at;
      const std::string joined = line.substr(last) + text;
      const int columns = ShownColumns(line.substr(last));
      CursorState& c = State().cursor;
      if (columns > 0 && c.column > columns && ShownColumns(joined) == columns) {
        c.column -= columns;
        line += text;
        PrintUtf8(joined);
        continue;
      }
    }
    line += text;
    PrintUtf8(text);
  }
  MoveCursor(kKeep, kKeep, was_visible ? 1 : 0);
  ServiceHotKeys();
  return line;
}

Key ReadKeyDirect() { return RawKey(NextKeyWaiting()); }

Key ReadKeyDirectNoWait() {
  ConsoleState& s = State();
  if (s.keys.empty()) detail::PumpInput(0);
  if (s.keys.empty()) return {};
  return RawKey(PopKey());
}

void SetFunctionKeyText(int key, std::string text) {
  if (key >= 1 && key <= 10) State().function_key_text[key] = std::move(text);
}

void TrapHotKey(int key, std::function<void()> handler) {
  if (key >= 1 && key <= 10) State().hot_keys[key].handler = std::move(handler);
}

void EnableHotKey(int key) {
  if (key >= 1 && key <= 10) State().hot_keys[key].armed = true;
}

bool LastKeyReadWithAlt() { return State().last_read_alt; }

void DiscardTypeahead() {
  // What the terminal already holds (a bounded number of bursts, so that a
  // flood of input cannot keep this from returning), then the stream.
  for (int i = 0; i < 64 && detail::PumpInput(0); ++i) {
  }
  State().keys.clear();
}

bool HotKeyRunning(int key) { return key >= 1 && key <= 10 && State().hot_keys[key].running; }

void ServiceHotKeys() {
  for (bool ran = true; ran;) {
    ran = false;
    for (int key = 1; key <= 10; ++key) {
      detail::HotKey& hot = State().hot_keys[key];
      if (!hot.pending || !hot.armed || hot.running) continue;
      hot.pending = false;
      if (!hot.handler) continue;
      struct Running {
        detail::HotKey& hot;
        explicit Running(detail::HotKey& h) : hot(h) { hot.running = true; }
        ~Running() { hot.running = false; }
      } running(hot);
      auto handler = hot.handler;  // a handler may rebind its own key
      handler();
      ran = true;
    }
  }
}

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
