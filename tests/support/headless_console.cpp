/*
 * Runs the console with no screen, sound or real waiting. Input calls queue timed events in the
 * terminal's script, and when the program polls, the terminal hands them out and moves the fake
 * clock forward instead of sleeping. The speaker and the printer work by that same clock, so note
 * lengths and printer delays come out the same on each run. Screen reads go through the installed
 * console, so they need a living HeadlessConsole, and two alive at once would replace each other's
 * devices.
 */
#include "tests/support/headless_console.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "console/direct_video.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace morvane::testing {

LocalDateTime FakeClock::Now() {
  using namespace std::chrono;
  const sys_days day = year_month_day{year{wall.year}, month{static_cast<unsigned>(wall.month)},
                                      std::chrono::day{static_cast<unsigned>(wall.day)}};
  // The whole of now_ms is added to the start time, so days and months carry over: 22 December
  // 9:05:07 plus 57,600,000 ms (16 hours) is 23 December 1:05:07. wall itself stays as set.
  const auto t = day + hours{wall.hour} + minutes{wall.minute} + seconds{wall.second} + milliseconds{now_ms};
  const sys_days d = floor<days>(t);
  const year_month_day ymd{d};
  const hh_mm_ss hms{floor<milliseconds>(t - d)};
  return LocalDateTime{static_cast<int>(ymd.year()),
                       static_cast<int>(unsigned(ymd.month())),
                       static_cast<int>(unsigned(ymd.day())),
                       static_cast<int>(hms.hours().count()),
                       static_cast<int>(hms.minutes().count()),
                       static_cast<int>(hms.seconds().count()),
                       static_cast<int>(hms.subseconds().count())};
}

void FakeTerminal::Present(const ScreenCells& cells, const CursorState& cursor, int pointer_row,
                           int pointer_column) {
  shown = cells;
  shown_cursor = cursor;
  shown_pointer_row = pointer_row;
  shown_pointer_column = pointer_column;
  ++presents;
}

bool FakeTerminal::Poll(InputEvent& event, int timeout_ms) {
  if (!script.empty()) {
    idle_since_ = -1;
    const Scripted& next = script.front();
    // An event is delivered if it falls due within the wait. With the clock at 100 and a timeout
    // of 50, one due at 140 arrives and sets the clock to 140, while one due at 160 leaves the
    // clock at 150 and returns false.
    if (timeout_ms < 0 || next.at_ms <= clock_.now_ms + timeout_ms) {
      if (next.at_ms > clock_.now_ms) clock_.now_ms = next.at_ms;
      event = next.event;
      script.pop_front();
      return true;
    }
    clock_.now_ms += timeout_ms;
    return false;
  }
  // A poll that does not wait moves no time and does not count as idling.
  if (timeout_ms == 0) return false;
  if (idle_since_ < 0) idle_since_ = clock_.now_ms;
  // A wait without limit jumps one millisecond past the idle limit, so the check below fires at
  // once.
  clock_.now_ms += timeout_ms < 0 ? idle_limit_ms + 1 : timeout_ms;
  if (clock_.now_ms - idle_since_ > idle_limit_ms) {
    // A wait that would never end: fail the test instead of hanging. Code
    // that swallows the failure and waits again would spin, so give up.
    if (++exhausted_throws_ > 1000) {
      std::fprintf(stderr, "headless terminal: input script exhausted and waits go on\n");
      std::abort();
    }
    throw ScriptExhausted{"input script exhausted while the program waits for input"};
  }
  return false;
}

void FakeSpeaker::Tone(int hertz) {
  // Ending the sounding note first keeps notes from overlapping; an end_ms of -1 marks the one
  // still sounding.
  Silence();
  notes.push_back(Note{hertz, clock_.now_ms, -1});
}

void FakeSpeaker::Silence() {
  if (!notes.empty() && notes.back().end_ms < 0) notes.back().end_ms = clock_.now_ms;
}

std::ptrdiff_t FakePrinter::Offer(std::string_view data) {
  // The first piece after EndJob opens a new job and forgets the last one's refusal.
  if (!open_) {
    open_ = true;
    refused_ = false;
  }
  if (!ready || refuse_writes) {
    refused_ = true;
    return -1;
  }
  std::size_t room = data.size();
  if (clock_.now_ms < stall_until_ms)
    room = bytes.size() >= stall_after ? 0 : std::min(room, stall_after - bytes.size());
  // With stall_after 100 and 60 bytes held, a piece of 50 has room for 40. If kWholePiece is at
  // least 50 nothing is taken, otherwise 40 bytes are. A result of 0 means try later, -1 means
  // refused.
  if (room < data.size() && data.size() <= kWholePiece) room = 0;
  bytes += data.substr(0, room);
  return static_cast<std::ptrdiff_t>(room);
}

void FakePrinter::EndJob() {
  ++jobs_ended;
  open_ = false;
  ended_at_ms_ = clock_.now_ms;
}

PrinterJobState FakePrinter::JobState() {
  if (open_) return refused_ ? PrinterJobState::kFailed : PrinterJobState::kWorking;
  // A job ended at 500 with finish_ms 200 is working up to 699 and has its final state from 700
  // on.
  if (clock_.now_ms < ended_at_ms_ + finish_ms) return PrinterJobState::kWorking;
  return refused_ || fail_jobs ? PrinterJobState::kFailed : PrinterJobState::kDone;
}

std::vector<std::string> FakePrinter::Lines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = bytes.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  // Text after the last CR LF counts as a line, but a closing CR LF adds no empty one.
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

HeadlessConsole::HeadlessConsole(std::string command_line) {
  ConsoleDevices devices;
  devices.terminal = &terminal;
  devices.clock = &clock;
  devices.speaker = &speaker;
  devices.printer = &printer;
  devices.command_line = std::move(command_line);
  InstallConsole(devices);
}

// The devices point at this object's members, so they are taken out before those members are
// destroyed.
HeadlessConsole::~HeadlessConsole() { InstallConsole(ConsoleDevices{}); }

namespace {

// Letters count on from the first code of their keyboard row: 'd' is third in the second row, so
// 30 + 2 = 32. Digits 1 to 9 give 120 to 128, 0 gives 129, and any other character gives 0.
int AltScanCode(char c) {
  static const char* const kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static const int kFirst[] = {16, 30, 44};
  const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (upper >= '1' && upper <= '9') return 120 + (upper - '1');
  if (upper == '0') return 129;
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kRows[r][i]; ++i)
      if (kRows[r][i] == upper) return kFirst[r] + i;
  return 0;
}

}  // namespace

void HeadlessConsole::Type(std::string_view text) {
  for (char c : text) {
    InputEvent e;
    e.type = InputEvent::Type::Key;
    e.key.ch = static_cast<std::uint8_t>(c);
    terminal.script.push_back({next_at_, e});
  }
}

void HeadlessConsole::TypeUtf8(std::string_view text) {
  std::u32string chars;
  if (!DecodeUtf8(text, chars)) {
    Type(text);
    return;
  }
  for (const char32_t c : chars) {
    InputEvent e;
    e.type = InputEvent::Type::Key;
    const int byte = c < 0x80 ? static_cast<int>(c) : UnicodeToCp437(c);
    // A byte is used only if it maps back to the same character, so a mere lookalike goes as
    // unicode instead.
    if (byte >= 0 && (c < 0x80 || (byte >= 0x80 && Cp437ToUnicode(static_cast<std::uint8_t>(byte)) == c))) {
      e.key.ch = static_cast<std::uint8_t>(byte);
    } else {
      e.key.unicode = c;
    }
    terminal.script.push_back({next_at_, e});
  }
}

std::string HeadlessConsole::Utf8Text(int row, int column, int columns) const {
  std::string text;
  for (int i = 0; i < columns; ++i) text += GetCell(row, column + i).ch.Text();
  return text;
}

void HeadlessConsole::Keys(std::string_view keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // A zero byte at the very end has no scan code after it and is typed as an ordinary character.
    if (keys[i] == '\0' && i + 1 < keys.size()) {
      Key(static_cast<unsigned char>(keys[++i]));
    } else {
      Type(keys.substr(i, 1));
    }
  }
}

void HeadlessConsole::Key(int scan_code) {
  InputEvent e;
  e.type = InputEvent::Type::Key;
  e.key.scan = static_cast<std::uint8_t>(scan_code);
  terminal.script.push_back({next_at_, e});
}

void HeadlessConsole::AltKey(char letter_or_digit) {
  InputEvent e;
  e.type = InputEvent::Type::Key;
  e.key.scan = static_cast<std::uint8_t>(AltScanCode(letter_or_digit));
  e.key.alt = true;
  terminal.script.push_back({next_at_, e});
}

void HeadlessConsole::Mouse(int row, int column, int buttons) {
  InputEvent e;
  e.type = InputEvent::Type::Mouse;
  // Cells count from 1 and are 8 units wide and high: row 3, column 10 gives x 72, y 16.
  e.mouse.x = 8 * (column - 1);
  e.mouse.y = 8 * (row - 1);
  e.mouse.buttons = buttons;
  terminal.script.push_back({next_at_, e});
}

void HeadlessConsole::After(int ms) {
  // The delay runs from the last queued time, or from now if the clock has passed it: at 500 with
  // nothing queued later, After(100) means 600.
  if (next_at_ < clock.now_ms) next_at_ = clock.now_ms;
  next_at_ += ms;
}

std::string HeadlessConsole::RowText(int row) const { return Text(row, 1, kScreenColumns); }

std::string HeadlessConsole::Text(int row, int column, int length) const {
  std::string text;
  for (int i = 0; i < length; ++i) {
    // Reading runs on into the next row: 4 cells from row 1, column 79 end at row 2, column 2. At
    // the screen's end the text comes out shorter than asked.
    const int index = (row - 1) * kScreenColumns + (column - 1) + i;
    if (index < 0 || index >= kScreenCells) break;
    text += static_cast<char>(GetCell(index / kScreenColumns + 1, index % kScreenColumns + 1).ch);
  }
  return text;
}

int HeadlessConsole::Attr(int row, int column) const { return GetCell(row, column).attr; }
int HeadlessConsole::Char(int row, int column) const { return GetCell(row, column).ch; }

}  // namespace morvane::testing
