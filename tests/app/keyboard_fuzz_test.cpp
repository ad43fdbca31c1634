// Keyboard and mouse fuzzing of the whole program: seeded random streams of
// keys and mouse reports, biased towards the keys a user presses (letters,
// digits, Enter, Escape, arrows, F1-F10, Alt letters, presses on the menu
// titles), fed to StartUp and the main loop on the headless terminal in a
// directory of its own. A run ends at the end question or when its keys run
// out (the terminal then throws ScriptExhausted); the next run starts the
// program afresh in the same directory, so cards, notes and the port
// setting written by one run are read by the next.
//
// MORVANE_FUZZ_KEYS sets the total number of keys (default 50000);
// MORVANE_FUZZ_SEED the first seed (default 1). A failure names the seed
// and the run's keys, which replay that run alone (in a fresh directory,
// without the files the runs before it left).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "app/desk.h"
#include "app/dialer.h"
#include "app/main_loop.h"
#include "app/start_up.h"
#include "console/console.h"
#include "tests/support/headless_console.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_directory.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

std::int64_t Setting(const char* name, std::int64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoll(v, nullptr, 10);
}

// A modem that takes every byte, or times out on some runs.
class FuzzPort : public SerialPort {
 public:
  bool Initialise(int) override { return true; }
  bool SendByte(int, std::uint8_t) override { return times_out; }
  void Close() override {}
  bool times_out = false;
};

// Every poll of every run, for the watchdog.
std::atomic<std::int64_t> polls_seen{0};

// Thrown when the program keeps polling for input after its keys ran out
// without ever letting time pass: it would spin for ever.
struct Spinning {};

// The headless terminal with a random input stream in place of a script.
class FuzzTerminal : public testing::FakeTerminal {
 public:
  FuzzTerminal(testing::FakeClock& clock, std::uint64_t seed, std::int64_t keys)
      : FakeTerminal(clock), clock_(clock), random_(seed), keys_left_(keys) {
    idle_limit_ms = 5000;
    mouse = true;
  }

  bool Poll(InputEvent& event, int timeout_ms) override {
    polls_seen.fetch_add(1, std::memory_order_relaxed);
    if (keys_left_ <= 0) {
      // Out of keys: the plain headless terminal throws ScriptExhausted once
      // the program has waited long enough. A loop that polls without
      // waiting never gets there.
      if (timeout_ms <= 0 && ++zero_polls_ > 2'000'000) throw Spinning{};
      return FakeTerminal::Poll(event, timeout_ms);
    }
    if (next_at_ < 0) next_at_ = clock_.now_ms + Gap();
    // Time passes for a loop that polls without waiting, as it would; a
    // wait without a time limit lasts until the next event.
    const std::int64_t until = timeout_ms < 0 ? next_at_ : clock_.now_ms + (timeout_ms > 0 ? timeout_ms : 1);
    if (next_at_ > until) {
      clock_.now_ms = until;
      return false;
    }
    if (next_at_ > clock_.now_ms) clock_.now_ms = next_at_;
    next_at_ = -1;
    event = NextEvent();
    if (event.type == InputEvent::Type::Key) --keys_left_;
    return true;
  }

  // Counts the screens of the program that the keys reached, by a text
  // each of them shows.
  void Present(const ScreenCells& cells, const CursorState& cursor, int pointer_row,
               int pointer_column) override {
    FakeTerminal::Present(cells, cursor, pointer_row, pointer_column);
    // Only screens that changed are read (the menu's clock ticks aside,
    // most presents repeat the last one).
    if (++presents_seen_ % 4 != 0 && cells == last_read_) return;
    last_read_ = cells;
    std::string text(cells.size(), ' ');
    for (std::size_t i = 0; i < cells.size(); ++i) text[i] = static_cast<char>(cells[i].ch);
    for (std::size_t m = 0; m < kMarkers.size(); ++m)
      if (text.find(kMarkers[m].text) != std::string::npos) reached[m] = true;
  }

  struct Marker {
    const char* name;
    const char* text;
  };
  static constexpr std::array<Marker, 11> kMarkers{{
      {"menu", "records in data-base"},
      {"card form", " Press <Esc> to save this record. "},
      {"look-up", " Which "},
      {"shown card", "for next match"},
      {"browse", "or <Esc> for menu."},
      {"labels", "Be sure labels are aligned."},
      {"note pad", " ESC - Quit  "},
      {"file picker", "Now enter file spec."},
      {"port", "Enter Com port number"},
      {"end question", " Do you wish to end session? "},
      {"saved note", " SAVED..."},
  }};
  std::array<bool, kMarkers.size()> reached{};

  std::int64_t KeysLeft() const { return keys_left_; }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }

  // Time to the next event: mostly a typist's pace, sometimes a burst of
  // typed-ahead keys, sometimes a pause long enough for waits to end.
  int Gap() {
    const int roll = Pick(1, 100);
    if (mouse_step_ != 0 || roll <= 15) return 0;
    if (roll <= 90) return Pick(20, 250);
    return Pick(300, 2500);
  }

  static InputEvent Key(int ch, int scan = 0, bool alt = false) {
    InputEvent e;
    e.type = InputEvent::Type::Key;
    e.key.ch = static_cast<std::uint8_t>(ch);
    e.key.scan = static_cast<std::uint8_t>(scan);
    e.key.alt = alt;
    return e;
  }
  static InputEvent Mouse(int row, int column, int buttons) {
    InputEvent e;
    e.type = InputEvent::Type::Mouse;
    e.mouse.x = 8 * (column - 1);
    e.mouse.y = 8 * (row - 1);
    e.mouse.buttons = buttons;
    return e;
  }

  InputEvent NextEvent() {
    static constexpr int kTitleColumns[] = {5, 15, 27, 38, 48, 60, 74};
    static constexpr int kMoves[] = {
        scan::Up,        scan::Down,    scan::Left,     scan::Right,    scan::Home,     scan::End,
        scan::PgUp,      scan::PgDn,    scan::Ins,      scan::Del,      scan::ShiftTab, scan::CtrlLeft,
        scan::CtrlRight, scan::CtrlEnd, scan::CtrlHome, scan::CtrlPgUp, scan::CtrlPgDn};
    // Alt+Q .. Alt+M, in keyboard order.
    static constexpr int kAltScans[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                                        33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
    // A mouse gesture in progress: the release after a press (and a drag).
    // Mostly onto the drop-down under the pressed title.
    const auto near_press = [&](int& row, int& column) {
      if (Chance(70)) {
        row = Pick(2, 13);
        column = std::clamp(press_column_ + Pick(-2, 8), 1, 80);
      } else {
        row = Pick(1, 25);
        column = Pick(1, 80);
      }
    };
    int row = 0, column = 0;
    if (mouse_step_ == 1) {
      mouse_step_ = Chance(50) ? 2 : 0;
      near_press(row, column);
      return Mouse(row, column, mouse_step_ == 2 ? 1 : 0);
    }
    if (mouse_step_ == 2) {
      mouse_step_ = 0;
      near_press(row, column);
      return Mouse(row, column, 0);
    }
    const int roll = Pick(1, 1000);
    if (roll <= 300) {  // letters, digits, blanks and punctuation
      const int kind = Pick(1, 10);
      if (kind <= 4) return Key(Pick('a', 'z'));
      if (kind <= 6) return Key(Pick('A', 'Z'));
      if (kind <= 8) return Key(Pick('0', '9'));
      if (kind == 9) return Key(' ');
      return Key(Pick(33, 126));
    }
    if (roll <= 420) return Key('\r');
    if (roll <= 520) return Key(27);
    if (roll <= 700) return Key(0, kMoves[Pick(0, std::size(kMoves) - 1)]);
    if (roll <= 780) return Key(0, Pick(scan::F1, scan::F10));
    if (roll <= 820) {
      return Key(0, kAltScans[Pick(0, 25)], true);
    }
    if (roll <= 850) return Key(Pick(0, 1) ? '\b' : '\t');
    if (roll <= 870) return Key("YyNn~*@"[Pick(0, 6)]);
    if (roll <= 900) return Key(Pick(0, 255));     // any byte, controls included
    if (roll <= 910) return Key(0, Pick(1, 255));  // any scan code
    if (roll <= 960) {                             // a press on a menu title
      mouse_step_ = 1;
      press_column_ = kTitleColumns[Pick(0, 6)] + Pick(-1, 1);
      return Mouse(1, press_column_, Pick(1, 3) == 1 ? 2 : 1);
    }
    // The pointer moved or pressed anywhere.
    if (Chance(70)) return Mouse(Pick(1, 25), Pick(1, 80), 0);
    mouse_step_ = 1;
    press_column_ = Pick(1, 80);
    return Mouse(Pick(1, 25), press_column_, 1);
  }

  testing::FakeClock& clock_;
  std::mt19937_64 random_;
  std::int64_t keys_left_;
  std::int64_t zero_polls_ = 0;
  std::int64_t next_at_ = -1;  // when the next event arrives
  std::int64_t presents_seen_ = 0;
  ScreenCells last_read_{};
  int mouse_step_ = 0;
  int press_column_ = 1;
};

// Aborts the whole test program, naming the run, when a run makes no
// progress for a long time (a loop that neither polls nor ends). Only a
// safety net against hangs: runs take milliseconds.
class Watchdog {
 public:
  Watchdog() : thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void Running(const std::string& run) {
    std::lock_guard<std::mutex> lock(mutex_);
    run_ = run;
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::int64_t last = -1;
    int still = 0;
    while (!stop_) {
      wake_.wait_for(lock, std::chrono::seconds(1));
      if (stop_) break;
      const std::int64_t polls = polls_seen.load(std::memory_order_relaxed);
      still = polls == last ? still + 1 : 0;
      last = polls;
      if (still >= 120) {
        std::fprintf(stderr, "keyboard fuzz: %s hangs (no input polled for two minutes)\n", run_.c_str());
        std::abort();
      }
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::string run_;
  std::thread thread_;
};

class KeyboardFuzz : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Enter(); }

  testing::TempDirectory dir_{"morvane-fuzz"};
  FuzzPort port_;
  // No real device is ever touched, even if the fake port were bypassed.
  testing::ScopedSetting com1_{"MORVANE_COM1", "/dev/null"};
  testing::ScopedSetting com2_{"MORVANE_COM2", "/dev/null"};
  testing::ScopedSetting com3_{"MORVANE_COM3", "/dev/null"};
  testing::ScopedSetting com4_{"MORVANE_COM4", "/dev/null"};
  testing::ScopedSetting printer_{"MORVANE_PRINTER", "/dev/null"};
};

TEST_F(KeyboardFuzz, WholeProgramTakesRandomKeysAndMouse) {
  const std::int64_t total = Setting("MORVANE_FUZZ_KEYS", 50000);
  const std::uint64_t first_seed = static_cast<std::uint64_t>(Setting("MORVANE_FUZZ_SEED", 1));
  Watchdog watchdog;
  std::int64_t fed = 0;
  int runs = 0, ended = 0, exhausted = 0;
  std::array<int, FuzzTerminal::kMarkers.size()> reached{};
  for (std::uint64_t seed = first_seed; fed < total; ++seed, ++runs) {
    // The run's length follows from its seed alone, so that one run can be
    // replayed by itself.
    std::mt19937_64 length(seed ^ 0x9E3779B97F4A7C15ull);
    const std::int64_t keys =
        std::min<std::int64_t>(total - fed, std::uniform_int_distribution<std::int64_t>(50, 4000)(length));
    const std::string run = "seed " + std::to_string(seed) + " (run " + std::to_string(runs + 1) + ", " +
                            std::to_string(keys) + " keys)";
    SCOPED_TRACE(run);
    port_.times_out = seed % 4 == 0;
    testing::HeadlessConsole console(seed % 5 == 0 ? "/B" : "");
    console.printer.ready = seed % 3 != 0;
    FuzzTerminal terminal(console.clock, seed, keys);
    ConsoleDevices devices = InstalledDevices();
    devices.terminal = &terminal;
    InstallConsole(devices);
    InstallSerialPort(&port_);
    watchdog.Running(run);
    bool failed = false;
    std::string failure;
    try {
      StartUp();
      RunMainLoop();  // leaves only by an exception
    } catch (const ProgramEnd& end) {
      ++ended;
      if (end.status != 0) {
        failed = true;
        failure = "the program ended with status " + std::to_string(end.status) + ": " + end.message;
      }
    } catch (const testing::ScriptExhausted&) {
      ++exhausted;
    } catch (const Spinning&) {
      failed = true;
      failure = "the program polls for input for ever without waiting";
    } catch (const ReturnToMainLoop&) {
      failed = true;
      failure = "ReturnToMainLoop escaped the main loop";
    } catch (const std::exception& e) {
      failed = true;
      failure = std::string("exception escaped: ") + e.what();
    } catch (...) {
      failed = true;
      failure = "an unknown exception escaped";
    }
    fed += keys - terminal.KeysLeft();
    for (std::size_t m = 0; m < reached.size(); ++m) reached[m] += terminal.reached[m] ? 1 : 0;
    if (failed) {
      ADD_FAILURE() << failure << " (replay: MORVANE_FUZZ_SEED=" << seed << " MORVANE_FUZZ_KEYS=" << keys
                    << ")";
      break;
    }
    // A run that ended before its first key still moves the count on.
    if (terminal.KeysLeft() == keys) fed += 1;
  }
  std::printf("keyboard fuzz: %lld keys in %d runs (%d ended at the end question, %d ran out of keys)\n",
              static_cast<long long>(fed), runs, ended, exhausted);
  std::string screens;
  for (std::size_t m = 0; m < reached.size(); ++m)
    screens += std::string(m ? ", " : "") + FuzzTerminal::kMarkers[m].name + " " + std::to_string(reached[m]);
  std::printf("keyboard fuzz: runs that reached each screen: %s\n", screens.c_str());
  EXPECT_GE(fed, total);
}

}  // namespace
}  // namespace morvane
