// Mouse state, keyboard state, printer ready test and printer 1's jobs,
// directory queries, clock ticks, tunes and the machine queries, over the
// console's devices.
#include "console/device_services.h"

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console/direct_video.h"
#include "platform/files/file_names.h"
#include "platform/files/file_services.h"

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
  const std::int64_t released_ms = State().last_alt_ms + kAltQuietMs;
  if (detail::NowMs() >= released_ms) return 0;
  WakeAt(released_ms);  // whoever waits next learns of the release in time
  return -1;
}

// ---- printer --------------------------------------------------------------

int PrinterReady(int printer) {
  auto* p = State().devices.printer;
  return printer == 1 && p && p->Ready() ? -1 : 0;
}

namespace {

constexpr int kPrinterPollMs = 20;
constexpr int kPrinterNoticeAfterMs = 500;

enum class Pushed { kAll, kBusy, kRefused };

// Offers the queue to printer 1 once, without waiting.
Pushed PushPrinterQueue() {
  auto& s = State();
  Printer* p = s.devices.printer;
  if (p == nullptr) {
    s.printer_queue.clear();  // no printer installed: the output goes nowhere
    return Pushed::kAll;
  }
  while (!s.printer_queue.empty()) {
    s.printer_job_open = true;
    const std::ptrdiff_t n = p->Offer(s.printer_queue);
    if (n < 0) {
      s.printer_queue.clear();
      s.printer_refused = true;
      return Pushed::kRefused;
    }
    if (n == 0) return Pushed::kBusy;
    s.printer_queue.erase(0, static_cast<std::size_t>(n));
  }
  return Pushed::kAll;
}

bool PrinterJobFailed() {
  auto& s = State();
  return s.printer_job_open && s.devices.printer != nullptr &&
         s.devices.printer->JobState() == PrinterJobState::kFailed;
}

void EndLineForPrinter() {
  auto& s = State();
  if (s.printer_line.empty()) return;  // every line arrives ended
  s.printer_queue += s.printer_line + "\r\n";
  s.printer_line.clear();
}

void CloseJob() {
  auto& s = State();
  if (s.printer_job_open && s.devices.printer != nullptr) s.devices.printer->EndJob();
  s.printer_job_open = false;
}

// Polls until done() holds; the notice shows once the wait has lasted
// half a second. False when Escape stopped it.
bool WaitForPrinter(const std::function<bool()>& done, const PrinterNotice& notice) {
  const std::int64_t start = detail::NowMs();
  bool shown = false;
  auto hide = [&] {
    if (shown && notice) notice(false);
  };
  while (!done()) {
    if (!shown && detail::NowMs() - start >= kPrinterNoticeAfterMs) {
      if (notice) notice(true);
      shown = true;
    }
    IdleWait(kPrinterPollMs, false);
    ServiceHotKeys();  // a service point
    // Once the notice shows, Escape stops the wait, with the keys typed
    // before it; other keys wait their turn in the stream, and so does an
    // Escape typed before the notice showed (it is the caller's key).
    if (!shown) continue;
    auto& keys = State().keys;
    const auto escape =
        std::find_if(keys.begin(), keys.end(), [](const KeyEvent& k) { return k.ch == 27 && !k.alt; });
    if (escape != keys.end()) {
      keys.erase(keys.begin(), escape + 1);
      hide();
      return false;
    }
  }
  hide();
  return true;
}

}  // namespace

void PrinterSendBytes(std::string_view bytes) { State().printer_queue += bytes; }

PrinterOutcome PrinterDeliver(const PrinterNotice& notice) {
  Pushed pushed = Pushed::kAll;
  const bool all = WaitForPrinter(
      [&] {
        pushed = PushPrinterQueue();
        return pushed != Pushed::kBusy;
      },
      notice);
  if (!all) return PrinterOutcome::kStopped;
  if (pushed == Pushed::kRefused || PrinterJobFailed()) {
    State().printer_queue.clear();
    return PrinterOutcome::kFailed;
  }
  return PrinterOutcome::kDone;
}

PrinterOutcome PrinterFinishJob(const PrinterNotice& notice) {
  auto& s = State();
  EndLineForPrinter();
  const PrinterOutcome delivered = PrinterDeliver(notice);
  if (delivered == PrinterOutcome::kStopped) {
    PrinterDiscardQueued();
    CloseJob();
    return delivered;
  }
  if (!s.printer_job_open || s.devices.printer == nullptr) return delivered;
  Printer& p = *s.devices.printer;
  p.EndJob();
  s.printer_job_open = false;
  // Also after a failure: a command that failed has its say when it ends.
  PrinterJobState state = PrinterJobState::kWorking;
  const bool finished = WaitForPrinter(
      [&] {
        state = p.JobState();
        return state != PrinterJobState::kWorking;
      },
      notice);
  if (!finished) return delivered == PrinterOutcome::kFailed ? delivered : PrinterOutcome::kStopped;
  return state == PrinterJobState::kFailed ? PrinterOutcome::kFailed : delivered;
}

void PrinterDiscardQueued() { State().printer_queue.clear(); }

bool PrinterJobOpen() { return State().printer_job_open; }

void PrinterEndJob() {
  EndLineForPrinter();
  PushPrinterQueue();
  PrinterDiscardQueued();
  CloseJob();
}

bool PrinterTakeFailure() {
  PushPrinterQueue();
  const bool refused = State().printer_refused;
  State().printer_refused = false;
  return refused;
}

namespace {

// The code page 437 byte of a letter or sign beyond ASCII, "?" where the
// screen has none.
char Cp437Letter(char32_t ch) {
  static constexpr std::u32string_view kFrom80 =
      U"\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF"
      U"\u00EE\u00EC\u00C4\u00C5\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9"
      U"\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7\u0192\u00E1\u00ED\u00F3\u00FA"
      U"\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB";
  static constexpr struct {
    char32_t ch;
    unsigned char byte;
  } kOthers[] = {{U'\u00DF', 0xE1}, {U'\u00B5', 0xE6}, {U'\u00B1', 0xF1}, {U'\u00F7', 0xF6},
                 {U'\u00B0', 0xF8}, {U'\u00B7', 0xFA}, {U'\u00B2', 0xFD}, {U'\u00A0', 0xFF}};
  if (const auto at = kFrom80.find(ch); at != std::u32string_view::npos) return static_cast<char>(0x80 + at);
  for (const auto& other : kOthers)
    if (other.ch == ch) return static_cast<char>(other.byte);
  return '?';
}

}  // namespace

std::string ScreenSafeText(std::string_view outside, std::size_t max_length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string safe;
  auto escaped = [&](unsigned char byte) {
    safe += "\\x";
    safe += kHex[byte >> 4];
    safe += kHex[byte & 15];
  };
  for (std::size_t i = 0; i < outside.size() && safe.size() < max_length;) {
    const auto byte = static_cast<unsigned char>(outside[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        escaped(byte);
      } else {
        safe += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    // A UTF-8 sequence: its letter in code page 437 where there is one.
    const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    char32_t ch = length == 4 ? byte & 7 : length == 3 ? byte & 15 : byte & 31;
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= outside.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(outside[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      ch = (ch << 6) | (next & 0x3F);
    }
    if (!valid || ch < 0xA0) {  // a broken sequence, or a C1 control
      escaped(byte);
      ++i;
      continue;
    }
    safe += Cp437Letter(ch);
    i += static_cast<std::size_t>(length);
  }
  if (safe.size() > max_length) safe.resize(max_length);
  return safe;
}

std::string PrinterFailureText(std::size_t max_length) {
  Printer* p = State().devices.printer;
  return p != nullptr ? ScreenSafeText(p->FailureText(), max_length) : std::string();
}

// ---- files ----------------------------------------------------------------

namespace {

// The names of the regular files in the pattern's directory that match it,
// sorted by name. False when the pattern is not usable.
bool Matches(std::string_view wanted, std::vector<std::string>& names) {
  names.clear();
  while (!wanted.empty() && wanted.back() == ' ') wanted.remove_suffix(1);
  if (wanted.empty() || wanted.size() > 78) {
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
  // The names as the screen shows them, in code page 437, sorted by name
  // (a Linux directory lists its names in hash order, which differs between
  // machines and runs).
  names = ListMatching(Files(), DiskName(directory), pattern, NameSpelling::kCodePage437);
  return true;
}

}  // namespace

FileSystem& Files() {
  FileSystem* files = State().devices.files;
  return files != nullptr ? *files : SystemFiles();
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
    if (element.size() < 12) break;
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
      {{300, 1}, {350, 1}, {400, 1}, {450, 1}, {500, 1}, {550, 1}, {600, 1}, {650, 1}, {700, 1}, {750, 1}},
      {{1000, 1}, {1100, 1}, {1200, 1}, {1300, 1}, {1400, 1}, {1500, 1}, {1600, 1}, {1700, 1}},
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
