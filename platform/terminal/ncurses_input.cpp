// The ncursesw terminal's input: the keys of its terminal description and
// the common sequences it lacks, the key codes the library assigns at run
// time, mouse reports as PC mouse events, the window's size as the library
// learns it, and the wait for the next event. Everything the library does
// not decode reaches the key decoder as characters.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/terminal/ncurses_terminal_impl.h"
#include "platform/terminal/terminal_restore.h"

namespace morvane {
namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void NcursesTerminal::Impl::DefineKeys() {
  struct CtrlKey {
    const char* cap;
    const char* sequence;
    NamedKey key;
  };
  static constexpr CtrlKey kCtrlKeys[] = {
      {"kLFT5", "\033[1;5D", NamedKey::CtrlLeft}, {"kRIT5", "\033[1;5C", NamedKey::CtrlRight},
      {"kHOM5", "\033[1;5H", NamedKey::CtrlHome}, {"kEND5", "\033[1;5F", NamedKey::CtrlEnd},
      {"kPRV5", "\033[5;5~", NamedKey::CtrlPgUp}, {"kNXT5", "\033[6;5~", NamedKey::CtrlPgDn}};
  int next_code = 0x2000;
  for (const CtrlKey& k : kCtrlKeys) {
    if (const char* s = Capability(k.cap)) {
      const int code = key_defined(s);
      if (code > 0) runtime_keys.emplace_back(code, k.key);
    }
    const int code = key_defined(k.sequence);
    if (code > 0) {
      runtime_keys.emplace_back(code, k.key);
    } else if (code == 0 && define_key(k.sequence, next_code) == OK) {
      runtime_keys.emplace_back(next_code++, k.key);
    }
  }
  struct PlainKey {
    const char* sequence;
    int code;
  };
  static constexpr PlainKey kPlainKeys[] = {{"\033[1~", KEY_HOME}, {"\033[4~", KEY_END}, {"\033[H", KEY_HOME},
                                            {"\033[F", KEY_END},   {"\033OH", KEY_HOME}, {"\033OF", KEY_END},
                                            {"\033[7~", KEY_HOME}, {"\033[8~", KEY_END}};
  for (const PlainKey& k : kPlainKeys) {
    if (key_defined(k.sequence) == 0) define_key(k.sequence, k.code);
  }
}

NamedKey NcursesTerminal::Impl::MapKeyCode(int code) const {
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (code - KEY_F(1)));
  }
  switch (code) {
    case KEY_UP:
    case KEY_SR: return NamedKey::Up;
    case KEY_DOWN:
    case KEY_SF: return NamedKey::Down;
    case KEY_LEFT:
    case KEY_SLEFT: return NamedKey::Left;
    case KEY_RIGHT:
    case KEY_SRIGHT: return NamedKey::Right;
    case KEY_HOME:
    case KEY_A1:
    case KEY_SHOME: return NamedKey::Home;
    case KEY_END:
    case KEY_C1:
    case KEY_SEND: return NamedKey::End;
    case KEY_PPAGE:
    case KEY_A3:
    case KEY_SPREVIOUS: return NamedKey::PgUp;
    case KEY_NPAGE:
    case KEY_C3:
    case KEY_SNEXT: return NamedKey::PgDn;
    case KEY_IC:
    case KEY_SIC: return NamedKey::Ins;
    case KEY_DC:
    case KEY_SDC: return NamedKey::Del;
    case KEY_BTAB: return NamedKey::BackTab;
    case KEY_BACKSPACE: return NamedKey::Backspace;
    case KEY_ENTER: return NamedKey::Enter;
    default: break;
  }
  for (const auto& [c, k] : runtime_keys) {
    if (c == code) return k;
  }
  return NamedKey::None;
}

// The look of a cell; pointer: the mouse pointer is over it. Without
// colours the pointer shows as the opposite of the cell's own reversal,

bool NcursesTerminal::Impl::TerminalGone() const {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return errno != EINTR;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Hands over the next waiting event. While the window is too small
// for the screen, keys and mouse reports are thrown away: the user
// cannot see what they would act on. Only q and Ctrl+C, which the notice
// offers, are taken: they end the program (handed over as the end of the
// terminal, with the reason kept in end_status).
bool NcursesTerminal::Impl::TakePending(InputEvent& event) {
  if (too_small && !pending.empty()) CatchUpWithWindowSize();
  while (!pending.empty()) {
    event = pending.front();
    pending.pop_front();
    if (!too_small || event.type == InputEvent::Type::Hangup) return true;
    if (event.type == InputEvent::Type::Key && !event.key.alt &&
        (event.key.ch == 'q' || event.key.ch == 'Q' || event.key.ch == 3)) {
      end_status = event.key.ch == 3 ? 128 + SIGINT : 0;
      pending.clear();
      event = InputEvent{};
      event.type = InputEvent::Type::Hangup;
      pending.push_back(event);  // asked again after this one: the same answer
      return true;
    }
  }
  return false;
}

// The library learns of a new window size only at a later read, often
// after a key typed once the window has grown: that key must not be
// thrown away for a size the window no longer has.
void NcursesTerminal::Impl::CatchUpWithWindowSize() {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row == layout_rows && ws.ws_col == layout_cols) return;
  resize_term(ws.ws_row, ws.ws_col);
  Relayout();
  Render();
}

void NcursesTerminal::Impl::QueueDecoded() {
  for (const KeyEvent& key : decoded) {
    InputEvent e;
    e.type = InputEvent::Type::Key;
    e.key = key;
    pending.push_back(e);
  }
  decoded.clear();
}

// Asks a window smaller than the screen to grow to it, never to shrink

bool NcursesTerminal::Impl::MouseEventFromReport(InputEvent& event) {
  MEVENT me{};
  if (getmouse(&me) != OK) return false;
  const mmask_t b = me.bstate;
  static constexpr struct {
    mmask_t pressed, released, clicked;
    int bit;
  } kButtons[] = {{BUTTON1_PRESSED, BUTTON1_RELEASED, BUTTON1_CLICKED, 1},
                  {BUTTON3_PRESSED, BUTTON3_RELEASED, BUTTON3_CLICKED, 2},
                  {BUTTON2_PRESSED, BUTTON2_RELEASED, BUTTON2_CLICKED, 4}};
  bool known = (b & REPORT_MOUSE_POSITION) != 0;
  bool click_release = false;
  for (const auto& btn : kButtons) {
    if (b & btn.pressed) buttons |= btn.bit, known = true;
    if (b & btn.released) buttons &= ~btn.bit, known = true;
    if (b & btn.clicked) buttons |= btn.bit, known = click_release = true;
  }
  if (!known) return false;  // the wheel and the like
  int col = me.x - left, row = me.y - top;
  col = std::clamp(col, 0, kScreenColumns - 1);
  row = std::clamp(row, 0, kScreenRows - 1);
  event.type = InputEvent::Type::Mouse;
  event.mouse = MouseEvent{8 * col, 8 * row, buttons};
  if (click_release) {
    // A click reported whole: the press now, the release next.
    InputEvent release = event;
    buttons &= ~7;
    release.mouse.buttons = buttons;
    pending.push_back(release);
  }
  return true;
}

// Input: the library decodes the keys its terminal description names and
// the mouse reports; everything else reaches the key decoder as characters,
// which reads each escape sequence to its end, also when it comes over
// several reads, so that none becomes typed text.
bool NcursesTerminal::Poll(InputEvent& event, int timeout_ms) {
  Impl& m = *impl_;
  auto hangup = [&] {
    if (!m.hung_up) {
      m.hung_up = true;
      Restore();
    }
    // Whoever keeps asking after the terminal went away will never get an
    // answer: end the program rather than loop.
    if (++m.hangup_polls > 1000) std::_Exit(128 + SIGHUP);
    event = InputEvent{};
    event.type = InputEvent::Type::Hangup;
    return true;
  };
  if (m.TakePending(event)) return true;
  if (m.hung_up || terminal_restore::HungUp() || !m.active) return hangup();

  const std::int64_t deadline = timeout_ms < 0 ? -1 : NowMs() + timeout_ms;
  int quick_errors = 0;
  for (;;) {
    if (terminal_restore::HungUp()) return hangup();
    if (m.TakePending(event)) return true;
    // Wait for input until the caller's time is up, or until an unfinished
    // escape sequence is due to be settled, whichever comes first.
    const std::int64_t now = NowMs();
    int wait = deadline < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(deadline - now, 0));
    if (const std::int64_t due = m.decoder.Deadline(); due >= 0) {
      const int until_due = static_cast<int>(std::max<std::int64_t>(due - now, 0));
      wait = wait < 0 ? until_due : std::min(wait, until_due);
    }
    if (m.size_by_looking) wait = wait < 0 ? Impl::kSizeLookMs : std::min(wait, Impl::kSizeLookMs);
    wtimeout(stdscr, wait);
    errno = 0;
    // Bytes, not the library's characters: its own conversion holds back
    // every key after a malformed byte until its buffer is full. The bytes
    // become characters here, strictly (Utf8Input); the locale is UTF-8
    // (terminal_charset.h).
    const int r = wgetch(stdscr);
    if (r == ERR) {
      if (terminal_restore::HungUp()) return hangup();
      const std::int64_t later = NowMs();
      if (wait < 0 || later < now + wait) {
        // Back early without input: a signal, or the terminal has gone away.
        if (m.TerminalGone() || ++quick_errors > 1000) return hangup();
        continue;
      }
      if (m.size_by_looking) m.CatchUpWithWindowSize();
      // Nothing more has come: settle what has waited long enough.
      m.decoder.Settle(later, m.decoded);
      m.QueueDecoded();
      if (m.TakePending(event)) return true;
      if (deadline >= 0 && later >= deadline) return false;
      continue;
    }
    quick_errors = 0;
    if (r >= KEY_MIN) {
      const int code = r;
      if (code == KEY_RESIZE) {
        m.Relayout();
        m.Render();
        continue;
      }
      if (code == KEY_MOUSE) {
        if (!m.MouseEventFromReport(event)) continue;
        if (m.too_small) m.CatchUpWithWindowSize();
        if (!m.too_small) return true;
        continue;
      }
      const NamedKey k = m.MapKeyCode(code);
      if (k == NamedKey::None) continue;  // a key the PC keyboard does not have
      m.decoder.Feed(RawInput::Key(k), NowMs(), m.decoded);
    } else {
      std::u32string chars;
      m.utf8_input.Feed(static_cast<unsigned char>(r), chars);
      for (const char32_t c : chars) {
        // A malformed byte is dropped, and the bell says so.
        if (c == U'\uFFFD') beep();
        m.decoder.Feed(RawInput::Char(c), NowMs(), m.decoded);
      }
    }
    m.QueueDecoded();
  }
}

}  // namespace morvane
