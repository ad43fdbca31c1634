// Mouse state, keyboard state, printer ready test, directory queries, clock
// ticks, tunes and the machine queries, over the console's devices.
#include "console/device_services.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "console/console_state.h"
#include "console/direct_video.h"

namespace morvane {

using detail::State;

// ---- mouse ------------------------------------------------------------------

void MouseState(int& x, int& y, int& buttons) {
  detail::PumpInput(0);
  const auto& m = State().mouse;
  if (!m.present) {
    x = y = buttons = 0;
    return;
  }
  x = m.x;
  y = m.y;
  buttons = m.buttons & 7;
  detail::MouseStateSeen();
}

void MouseButtonPress(int button, int& status, int& count, int& x, int& y) {
  detail::PumpInput(0);
  auto& m = State().mouse;
  if (!m.present || button < 1 || button > 3) {
    status = count = x = y = 0;
    return;
  }
  status = m.buttons & 7;
  count = m.presses[button - 1];
  m.presses[button - 1] = 0;
  x = m.press_x[button - 1];
  y = m.press_y[button - 1];
  detail::MouseStateSeen();
}

void MouseLimits(int top, int left, int bottom, int right) {
  auto& m = State().mouse;
  if (!m.present) return;
  m.min_x = (left - 1) * 8;
  m.max_x = (right - 1) * 8;
  m.min_y = (top - 1) * 8;
  m.max_y = (bottom - 1) * 8;
  m.x = std::clamp(m.x, m.min_x, m.max_x);
  m.y = std::clamp(m.y, m.min_y, m.max_y);
}

void MouseTextCursor(int fg, int bg) {
  auto& m = State().mouse;
  if (!m.present) return;
  m.text_fg = fg;
  m.text_bg = bg;
  if (auto* terminal = State().devices.terminal) terminal->SetPointerLook(fg, bg);
  if (m.show_count == 0) State().dirty = true;
}

// ---- keyboard and memory ------------------------------------------------

int PeekKey() {
  auto& s = State();
  if (s.keys.empty()) detail::PumpInput(0);
  if (s.keys.empty()) return 0;
  const KeyEvent& k = s.keys.front();
  return k.ch != 0 ? k.ch : -k.scan;
}

int AltKeyDown() {
  detail::PumpInput(0);
  // No terminal reports the release of Alt: it counts as held from an
  // Alt-modified key until a short quiet time without one, or until a key
  // typed without Alt is next in the stream (Alt was let go before it).
  constexpr std::int64_t kAltQuietMs = 300;
  const auto& keys = State().keys;
  if (!keys.empty() && !keys.front().alt) return 0;
  return detail::NowMs() - State().last_alt_ms < kAltQuietMs ? -1 : 0;
}

// ---- printer --------------------------------------------------------------

int PrinterReady(int printer) {
  auto* p = State().devices.printer;
  return printer == 1 && p && p->Ready() ? -1 : 0;
}

// ---- files ----------------------------------------------------------------

namespace {

int last_file_error = 0;

bool MatchFrom(std::string_view p, std::string_view n) {
  while (!p.empty()) {
    if (p[0] == '*') {
      p.remove_prefix(1);
      for (std::size_t i = 0; i <= n.size(); ++i)
        if (MatchFrom(p, n.substr(i))) return true;
      return false;
    }
    if (n.empty()) return false;
    if (p[0] != '?' && std::toupper(static_cast<unsigned char>(p[0])) !=
                           std::toupper(static_cast<unsigned char>(n[0])))
      return false;
    p.remove_prefix(1);
    n.remove_prefix(1);
  }
  return n.empty();
}

// The names of the regular files in the pattern's directory that match it,
// sorted by name. False when the pattern is not usable.
bool Matches(std::string_view wanted, std::vector<std::string>& names) {
  names.clear();
  while (!wanted.empty() && wanted.back() == ' ') wanted.remove_suffix(1);
  if (wanted.empty() || wanted.size() > 78) {
    last_file_error = 1;
    return false;
  }
  std::string directory = ".";
  std::string_view pattern = wanted;
  const auto slash = wanted.find_last_of("/\\");
  if (slash != std::string_view::npos) {
    directory = std::string(wanted.substr(0, slash + 1));
    std::replace(directory.begin(), directory.end(), '\\', '/');
    pattern = wanted.substr(slash + 1);
  }
  if (directory.size() >= 2 && directory[1] == ':') return true;  // no drives here
  if (pattern.size() >= 2 && pattern[1] == ':') return true;
  std::error_code ec;
  std::filesystem::directory_iterator it(directory, ec), end;
  if (ec) return true;  // a missing or unreadable directory holds no files
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    std::string name = it->path().filename().string();
    if (WildcardMatch(pattern, name)) names.push_back(std::move(name));
  }
  // A Linux directory lists its names in hash order, which differs between
  // machines and runs; sorted by name they come the same way every time.
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;  // every name, with or without a point
  return MatchFrom(pattern, name);
}

int FileExists(std::string_view name) {
  std::vector<std::string> names;
  return Matches(name, names) && !names.empty() ? -1 : 0;
}

int FileCount(std::string_view pattern) {
  std::vector<std::string> names;
  return Matches(pattern, names) ? static_cast<int>(names.size()) : 0;
}

int ReadFileNames(std::span<std::string> elements) {
  if (elements.empty()) return 0;
  std::vector<std::string> names;
  if (!Matches(elements[0], names)) return 0;
  int filled = 0;
  for (std::size_t i = 0; i < names.size() && i + 1 < elements.size(); ++i) {
    std::string& element = elements[i + 1];
    if (element.size() < 12) {
      last_file_error = 2;
      break;
    }
    const std::size_t length = element.size();
    element = names[i];
    if (element.size() < length) element.resize(length, ' ');
    ++filled;
  }
  return filled;
}

// ---- system -----------------------------------------------------------------

void GetVideoInfo(int& mode, int& page, int& page_size, int& rows, int& columns) {
  mode = DetectDisplayType() <= 2 ? 7 : 3;
  page = 0;
  page_size = 4096;
  rows = kScreenRows;
  columns = kScreenColumns;
}

namespace {

// The BIOS time-of-day counter: 18.2 ticks a second.
std::int64_t TickNow() { return detail::NowMs() * 182 / 10000; }

std::int64_t TickStartMs(std::int64_t tick) { return (tick * 10000 + 181) / 182; }

}  // namespace

void WaitTicks(int n) {
  if (n <= 0) return;
  const std::int64_t target = TickNow() + n;
  while (TickNow() < target) {
    const std::int64_t left = TickStartMs(target) - detail::NowMs();
    IdleWait(static_cast<int>(std::max<std::int64_t>(left, 1)), false);
  }
}

void PlayTune(int tune) {
  struct Tone {
    int hertz, ticks;
  };
  static const std::vector<std::vector<Tone>> kTunes = {
      {{100, 5}},
      {{200, 5}},
      {{400, 5}},
      {{800, 5}},
      {{1600, 5}},
      {{659, 1}, {523, 1}, {659, 1}, {523, 1}},
      {{300, 1}, {350, 1}, {400, 1}, {450, 1}, {500, 1}, {550, 1}, {600, 1}, {650, 1},
       {700, 1}, {750, 1}},
      {{1000, 1}, {1100, 1}, {1200, 1}, {1300, 1}, {1400, 1}, {1500, 1}, {1600, 1},
       {1700, 1}},
      {{200, 1}, {400, 1}, {800, 1}, {1600, 1}, {3200, 1}, {6400, 1}},
      {{220, 1}, {330, 1}, {440, 1}, {660, 1}, {880, 1}, {1319, 1}, {1760, 1}},
  };
  if (tune < 1 || tune > static_cast<int>(kTunes.size())) return;
  auto* speaker = State().devices.speaker;
  WaitTicks(1);
  for (const Tone& t : kTunes[tune - 1]) {
    if (speaker) speaker->Tone(t.hertz);
    WaitTicks(t.ticks);
  }
  if (speaker) speaker->Silence();
}

void CallInterrupt(int number, const Registers& in, Registers& out) {
  out = Registers{};
  auto& handlers = State().interrupts;
  if (auto it = handlers.find(number); it != handlers.end() && it->second) it->second(in, out);
}

void SetInterruptHandler(int number, std::function<void(const Registers&, Registers&)> handler) {
  State().interrupts[number] = std::move(handler);
}

}  // namespace morvane
