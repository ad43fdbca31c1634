// The console's input: the terminal's events taken into the key stream and
// the mouse state (the input pump), and the key stream's reads with their
// function-key texts, the line input and the hot keys.
#include <exception>
#include <string>

#include "console/console.h"
#include "console/console_state.h"
#include "platform/text/unicode_text.h"

namespace morvane {
namespace detail {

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
          State().cells[index] = ScreenCell{' ', static_cast<std::uint8_t>(CurrentAttribute())};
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

}  // namespace morvane
