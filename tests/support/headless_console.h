// Test doubles for the console: a headless terminal whose screen a test
// reads cell by cell, scripted keys and mouse events, a clock that advances
// at once, a speaker and a printer that keep what they were given.
// Constructing a HeadlessConsole installs a fresh console on them.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace morvane::testing {

class FakeClock : public Clock {
 public:
  std::int64_t now_ms = 0;
  LocalDateTime wall{2026, 12, 22, 9, 5, 7};  // advances with now_ms
  std::int64_t MonotonicMs() override { return now_ms; }
  LocalDateTime Now() override;
  void SleepMs(int ms) override { now_ms += ms; }
};

class FakeTerminal : public Terminal {
 public:
  explicit FakeTerminal(FakeClock& clock) : clock_(clock) {}
  void Present(const ScreenCells& cells, const CursorState& cursor, int pointer_row,
               int pointer_column) override;
  // Delivers the next scripted event once its time has come (advancing the
  // clock to it); a wait without a time limit (-1) advances the clock to the
  // next event at once. When the script is exhausted, a wait that would
  // never end (no time limit, or waits beyond idle_limit_ms) fails the test
  // (throws ScriptExhausted) instead of hanging.
  bool Poll(InputEvent& event, int timeout_ms) override;
  void SetPointerLook(int fg, int bg) override {
    pointer_fg = fg;
    pointer_bg = bg;
  }
  bool HasColors() const override { return colors; }
  bool HasMouse() const override { return mouse; }
  void Bell() override { ++bells; }

  struct Scripted {
    std::int64_t at_ms;  // deliver no earlier than this
    InputEvent event;
  };
  std::deque<Scripted> script;
  bool colors = true;
  bool mouse = true;
  int bells = 0;
  int presents = 0;
  ScreenCells shown{};                                  // what the last Present showed
  CursorState shown_cursor;                             // and its cursor
  int shown_pointer_row = 0, shown_pointer_column = 0;  // and the pointer's cell (0: none)
  int pointer_fg = -2, pointer_bg = -2;                 // the pointer look last set
  std::int64_t idle_limit_ms = 10 * 60 * 1000;          // empty-script waiting allowed

 private:
  FakeClock& clock_;
  std::int64_t idle_since_ = -1;
  int exhausted_throws_ = 0;
};

struct ScriptExhausted {
  std::string where;
};

class FakeSpeaker : public Speaker {
 public:
  struct Note {
    int hertz;
    std::int64_t start_ms;
    std::int64_t end_ms;
  };
  explicit FakeSpeaker(FakeClock& clock) : clock_(clock) {}
  void Bell() override { ++bells; }
  void Tone(int hertz) override;
  void Silence() override;
  int bells = 0;
  std::vector<Note> notes;

 private:
  FakeClock& clock_;
};

class FakePrinter : public Printer {
 public:
  explicit FakePrinter(FakeClock& clock) : clock_(clock) {}
  bool Ready() override { return ready; }
  std::ptrdiff_t Offer(std::string_view bytes) override;
  void EndJob() override;
  PrinterJobState JobState() override;
  std::string FailureText() override { return failure_text; }
  bool ready = true;
  bool refuse_writes = false;  // ready, yet the output is refused (a full disk)
  // A printer that reads late: once it holds stall_after bytes it takes
  // nothing more until the clock reaches stall_until_ms (pieces of up to
  // kWholePiece bytes whole or not at all, as a pipe takes them).
  std::size_t stall_after = std::string::npos;
  std::int64_t stall_until_ms = 0;
  // An ended job is finished finish_ms later, failed when fail_jobs (a
  // command's non-zero exit), in the words of failure_text.
  std::int64_t finish_ms = 0;
  bool fail_jobs = false;
  std::string failure_text;
  std::string bytes;  // everything written
  int jobs_ended = 0;
  // The printed lines (split at CR LF).
  std::vector<std::string> Lines() const;

 private:
  FakeClock& clock_;
  bool open_ = false;
  bool refused_ = false;
  std::int64_t ended_at_ms_ = 0;
};

class HeadlessConsole {
 public:
  explicit HeadlessConsole(std::string command_line = {});
  ~HeadlessConsole();

  FakeClock clock;
  FakeTerminal terminal{clock};
  FakeSpeaker speaker{clock};
  FakePrinter printer{clock};

  // ---- scripting input (each queued after the previous one) ----
  // Ordinary characters, one key each ("\r" Enter, "\x1b" Escape, "\b" Backspace).
  void Type(std::string_view text);
  // Text as a UTF-8 terminal sends it: each character one key, as the
  // terminal's input decoder hands it over (a code page 437 byte where that
  // byte's glyph is the character, else the character itself). Text that is
  // not valid UTF-8 is typed byte by byte, as Type does.
  void TypeUtf8(std::string_view text);
  // Keys in one string: "\0" followed by a scan code is an extended key,
  // anything else an ordinary character (ExtendedKey() builds the former).
  void Keys(std::string_view keys);
  void Key(int scan_code);                       // an extended key, e.g. scan::F5
  void AltKey(char letter_or_digit);             // Alt+letter / Alt+digit with the Alt flag
  void Mouse(int row, int column, int buttons);  // pointer at a cell, button bits
  void After(int ms);                            // the next scripted event comes ms later

  // ---- reading the screen (the model's cells) ----
  std::string RowText(int row) const;  // 80 characters
  std::string Text(int row, int column, int length) const;
  // The text `columns` cells show, as UTF-8 (a wide character's trail
  // gives nothing).
  std::string Utf8Text(int row, int column, int columns) const;
  int Attr(int row, int column) const;
  int Char(int row, int column) const;

 private:
  std::int64_t next_at_ = 0;
};

}  // namespace morvane::testing
