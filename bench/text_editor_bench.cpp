// The text editor on a full 200-line note with word wrap at 60, in the note
// pad's window: one typed character in the middle of the note (with its
// re-wrap and the screen update), and opening the note (the whole text
// re-wrapped and drawn). The console runs over a terminal that shows nothing
// and a clock that moves only when the program waits.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "notepad/text_editor.h"
#include "notepad/word_wrap.h"

namespace morvane::bench {
namespace {

class QuietClock : public Clock {
 public:
  std::int64_t now_ms = 0;
  std::int64_t MonotonicMs() override { return now_ms; }
  LocalDateTime Now() override { return {}; }
  void SleepMs(int ms) override { now_ms += ms; }
};

class QuietTerminal : public Terminal {
 public:
  explicit QuietTerminal(QuietClock& clock) : clock_(clock) {}
  void Present(const ScreenCells&, const CursorState&, int, int) override {}
  bool Poll(InputEvent&, int timeout_ms) override {
    clock_.now_ms += timeout_ms;  // no input ever arrives
    return false;
  }
  bool HasColors() const override { return true; }
  bool HasMouse() const override { return false; }
  void Bell() override {}

 private:
  QuietClock& clock_;
};

struct QuietConsole {
  QuietClock clock;
  QuietTerminal terminal{clock};
  QuietConsole() { InstallConsole({&terminal, &clock, nullptr, nullptr, {}}); }
};

// A full note: 200 lines in use, paragraphs of 8 lines filled to the margin
// (the last word of each line would not fit on the line above) with an
// empty line between paragraphs.
std::vector<std::string> FullNote(bool filled) {
  static const char* kWords[] = {"the",   "telephone", "desk",   "card", "note", "a",
                                 "index", "address",   "number", "call", "back", "later."};
  std::mt19937 rng(42);
  std::vector<std::string> lines(201);
  for (int i = 1; i <= 200; ++i) {
    if (i % 9 == 0) continue;
    std::string line;
    const std::size_t limit = filled ? 60 : 20 + rng() % 40;
    for (;;) {
      const std::string word = kWords[rng() % 12];
      if (line.size() + word.size() + 1 > limit) break;
      line += (line.empty() ? "" : " ") + word;
    }
    lines[static_cast<std::size_t>(i)] = line;
  }
  lines[200] = "end";
  return lines;
}

EditorState NotePadState() {
  EditorState st;
  st.Rows = 14;
  st.Columns = 70;
  st.WrapColumn = 60;
  st.TabSize = 4;
  st.TextAttr = 23;
  return st;
}

// Typing in the middle of line 100: ten characters (the line passes the
// margin and words are pushed down through the paragraph), then ten
// Backspaces that pull them back, so the note is the same from one
// iteration to the next. Time per key, each with its re-wrap and screen
// update.
void BM_TypeInMiddleOfFullNote(benchmark::State& state) {
  QuietConsole console;
  std::vector<std::string> lines = FullNote(true);
  EditorState st = NotePadState();
  st.CursorLine = 100;
  st.TopLine = 94;
  st.CursorColumn = 20;
  std::string key;
  int16_t action = kEditorOpen;
  MoveCursor(5, 5);
  TextEditor(lines, key, action, st);
  const std::string next_line = lines[101];
  int pushed = 0;
  for (auto _ : state) {
    for (int k = 0; k < 10; ++k) {
      key = "x";
      action = kEditorKeyStep;
      TextEditor(lines, key, action, st);
    }
    pushed += lines[101] != next_line ? 1 : 0;
    for (int k = 0; k < 10; ++k) {
      key = "\b";
      action = kEditorKeyStep;
      TextEditor(lines, key, action, st);
    }
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(state.iterations() * 20);
  state.counters["time_per_key"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 20,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (pushed == 0) state.SkipWithError("the typing never pushed a word down");
  key.clear();
  action = kEditorClose;
  TextEditor(lines, key, action, st);
}
BENCHMARK(BM_TypeInMiddleOfFullNote);

// The whole text re-wrapped, as at the opening of a note.
void BM_ReflowAllFullNote(benchmark::State& state) {
  const std::vector<std::string> note = FullNote(false);
  EditorState st = NotePadState();
  st.CursorLine = st.CursorColumn = st.TopLine = st.LeftColumn = 1;
  std::vector<std::string> lines;
  for (auto _ : state) {
    state.PauseTiming();
    lines = note;
    st.LastLine = 200;
    state.ResumeTiming();
    EditorText text;
    text.lines = &lines;
    text.state = &st;
    text.last_index = 200;
    text.previous_wrap_column = 60;
    text.mark_active = true;
    ReflowAll(text);
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_ReflowAllFullNote);

// Opening the editor on a full note: screen saved, text re-wrapped, window
// drawn.
void BM_OpenFullNote(benchmark::State& state) {
  QuietConsole console;
  const std::vector<std::string> note = FullNote(false);
  std::vector<std::string> lines;
  std::string key;
  int16_t action = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lines = note;
    EditorState st = NotePadState();
    MoveCursor(5, 5);
    state.ResumeTiming();
    key.clear();
    action = kEditorOpen;
    TextEditor(lines, key, action, st);
    benchmark::DoNotOptimize(lines.data());
  }
  CloseEditor();
}
BENCHMARK(BM_OpenFullNote);

}  // namespace
}  // namespace morvane::bench

BENCHMARK_MAIN();
