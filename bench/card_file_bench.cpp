// What the user waits for in the card file, measured on the real actions
// over a generated card file: from Enter on the look-up question to the
// first matching card on the screen, from Enter on a shown card to the next
// match, and from Escape on the entry form to the card stored (durably) and
// the action ended.
//
// The actions run on a console whose terminal is a script: it hands out
// keys at once and notes the real time at which a marked key was taken and
// at which the next screen was presented (the console presents the screen
// when it is about to wait for the user, that is once the card is drawn).
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <string>

#include "app/desk.h"
#include "bench/bench_cards.h"
#include "console/console.h"

namespace morvane {
namespace {

using Steady = std::chrono::steady_clock;

class InstantClock : public Clock {
 public:
  std::int64_t now_ms = 0;
  std::int64_t MonotonicMs() override { return now_ms; }
  LocalDateTime Now() override { return LocalDateTime{2026, 12, 22, 9, 0, 0}; }
  void SleepMs(int ms) override { now_ms += ms; }
};

class QuietSpeaker : public Speaker {
 public:
  void Bell() override {}
  void Tone(int) override {}
  void Silence() override {}
};

class NoPrinter : public Printer {
 public:
  bool Ready() override { return false; }
  std::ptrdiff_t Offer(std::string_view) override { return -1; }
  void EndJob() override {}
  PrinterJobState JobState() override { return PrinterJobState::kDone; }
  std::string FailureText() override { return {}; }
};

struct ScriptedKey {
  KeyEvent key;
  bool marked = false;  // start the stopwatch when this key is taken
};

class ScriptTerminal : public Terminal {
 public:
  explicit ScriptTerminal(InstantClock& clock) : clock_(clock) {}

  void Present(const ScreenCells&, const CursorState&, int, int) override {
    if (timing_ && !presented_) {
      presented_ = true;
      elapsed_ += Steady::now() - started_;
      timing_ = false;
    }
  }
  bool Poll(InputEvent& event, int timeout_ms) override {
    if (keys.empty()) {
      clock_.now_ms += timeout_ms;
      return false;
    }
    event = InputEvent{};
    event.type = InputEvent::Type::Key;
    event.key = keys.front().key;
    if (keys.front().marked) {
      timing_ = true;
      presented_ = false;
      started_ = Steady::now();
    }
    keys.pop_front();
    return true;
  }
  bool HasColors() const override { return true; }
  bool HasMouse() const override { return false; }
  void Bell() override {}

  void Type(std::string_view text, bool mark_last = false) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      ScriptedKey k;
      k.key.ch = static_cast<std::uint8_t>(text[i]);
      k.marked = mark_last && i + 1 == text.size();
      keys.push_back(k);
    }
  }
  Steady::time_point MarkTime() const { return started_; }
  // Real time from each marked key to the next screen presented, summed.
  double TakeSeconds() {
    const double s = std::chrono::duration<double>(elapsed_).count();
    elapsed_ = {};
    return s;
  }

  std::deque<ScriptedKey> keys;

 private:
  InstantClock& clock_;
  bool timing_ = false;
  bool presented_ = false;
  Steady::time_point started_{};
  Steady::duration elapsed_{};
};

struct BenchConsole {
  InstantClock clock;
  ScriptTerminal terminal{clock};
  QuietSpeaker speaker;
  NoPrinter printer;
  BenchConsole() {
    ConsoleDevices d;
    d.terminal = &terminal;
    d.clock = &clock;
    d.speaker = &speaker;
    d.printer = &printer;
    InstallConsole(d);
    SetFunctionKeyText(9, "*");
    SetFunctionKeyText(10, "@");
    SetFunctionKeyText(4, "~");
  }
  ~BenchConsole() { InstallConsole(ConsoleDevices{}); }
};

// A name key of two letters that begins many cards ("MA" for MARTIN,
// MARTINEZ, MILLER... all generated names begin with a family name).
const char* const kKeys[] = {"SM", "JO", "WI", "BR", "GA", "MI", "DA",
                             "RO", "MA", "HE", "LO", "GO", "TA", "MO"};

void BM_LookUpFirstMatch(benchmark::State& state) {
  const std::string path = bench::CardFile(state.range(0));
  if (path.empty()) {
    state.SkipWithError("no card file");
    return;
  }
  BenchConsole console;
  TheDesk().DatabasePath = path;
  ContactTable table;
  std::size_t i = 0;
  for (auto _ : state) {
    console.terminal.Type(std::string(kKeys[i++ % std::size(kKeys)]) + "\r", true);
    console.terminal.Type("\x1b");
    LookUp(table, 1);
    state.SetIterationTime(console.terminal.TakeSeconds());
  }
}

void BM_LookUpNextMatch(benchmark::State& state) {
  const std::string path = bench::CardFile(state.range(0));
  if (path.empty()) {
    state.SkipWithError("no card file");
    return;
  }
  BenchConsole console;
  TheDesk().DatabasePath = path;
  ContactTable table;
  constexpr int kWalk = 50;  // matches walked per look-up
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    console.terminal.Type(std::string(kKeys[i++ % std::size(kKeys)]) + "\r");
    for (int n = 0; n < kWalk; ++n) console.terminal.Type("\r", true);
    console.terminal.Type("\x1b");
    state.ResumeTiming();
    LookUp(table, 1);
    state.SetIterationTime(console.terminal.TakeSeconds() / kWalk);
  }
}

void BM_StoreNewCard(benchmark::State& state) {
  const std::string path = bench::WorkingCopy(state.range(0), "entry");
  if (path.empty()) {
    state.SkipWithError("no card file");
    return;
  }
  BenchConsole console;
  TheDesk().DatabasePath = path;
  ContactTable table;
  if (!table.Open(path)) {
    state.SkipWithError("card file cannot be opened");
    return;
  }
  std::int64_t n = 0;
  for (auto _ : state) {
    console.terminal.Type("bench card " + std::to_string(n++) + "\racme\r\r\r\r\r\r\r555-0100");
    console.terminal.Type("\x1b", true);
    WriteNewRecord(table);
    // From Escape taken to the card stored and the action ended.
    const auto end = Steady::now();
    state.SetIterationTime(std::chrono::duration<double>(end - console.terminal.MarkTime()).count());
    console.terminal.TakeSeconds();
  }
  state.counters["cards"] = static_cast<double>(table.RecordCount());
}

#define CARD_SIZES Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_LookUpFirstMatch)->CARD_SIZES;
BENCHMARK(BM_LookUpNextMatch)->CARD_SIZES;
BENCHMARK(BM_StoreNewCard)->CARD_SIZES;

}  // namespace
}  // namespace morvane

BENCHMARK_MAIN();
