// The contact table at 1,000 / 100,000 / 1,000,000 cards: seek, next and
// previous (also inside the long run of blank first comments), retrieve,
// durable insert and update, record count, opening, and the file size per
// card. Wall-clock time per operation.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cardfile/contact_table.h"
#include "bench/bench_cards.h"

namespace morvane::bench {
namespace {

// One open working copy per size, shared by the benchmarks of that size.
ContactTable& TableFor(std::int64_t n) {
  static std::map<std::int64_t, std::unique_ptr<ContactTable>> open;
  auto& t = open[n];
  if (!t) {
    t = std::make_unique<ContactTable>();
    if (!t->Open(WorkingCopy(n, "table"))) std::fprintf(stderr, "%s\n", t->LastError().c_str());
  }
  return *t;
}

void BM_Seek(benchmark::State& state) {
  auto& t = TableFor(state.range(0));
  t.SetIndex("Names");
  std::mt19937_64 r(1);
  std::vector<std::string> keys;
  for (int k = 0; k < 4096; ++k)
    keys.emplace_back(GeneratedCard(r() % static_cast<std::uint64_t>(state.range(0))).Trimmed(0));
  std::size_t k = 0;
  for (auto _ : state) {
    t.SeekGreaterOrEqual(keys[k++ & 4095]);
    benchmark::DoNotOptimize(t.AtEnd());
  }
}

void Walk(benchmark::State& state, const char* index, bool forward) {
  auto& t = TableFor(state.range(0));
  t.SetIndex(index);
  // Previous starts from past the end (a seek beyond every key): the last card.
  const std::string beyond(8, '\xFF');
  if (!forward) t.SeekGreaterOrEqual(beyond);
  for (auto _ : state) {
    if (forward) t.MoveNext();
    else
      t.MovePrevious();
    if (t.AtEnd()) {
      if (forward) {
        t.MoveFirst();
      } else {
        t.SeekGreaterOrEqual(beyond);
        t.MovePrevious();
      }
    }
  }
}
void BM_Next(benchmark::State& state) { Walk(state, "Names", true); }
void BM_Previous(benchmark::State& state) { Walk(state, "Names", false); }

// Inside the run of blank first comments (80 % of the cards share the key).
void BM_NextInBlankRun(benchmark::State& state) {
  auto& t = TableFor(state.range(0));
  t.SetIndex("Notes");
  t.SeekGreaterOrEqual("");
  std::int64_t steps = 0;
  const std::int64_t run = state.range(0) * 7 / 10;  // well inside the run
  for (auto _ : state) {
    t.MoveNext();
    if (++steps == run) {
      t.SeekGreaterOrEqual("");
      steps = 0;
    }
  }
}
void BM_PreviousInBlankRun(benchmark::State& state) {
  auto& t = TableFor(state.range(0));
  t.SetIndex("Notes");
  t.SeekGreaterOrEqual("\x01");  // the first card with a comment; just past the run
  t.MovePrevious();
  std::int64_t steps = 0;
  const std::int64_t run = state.range(0) * 7 / 10;
  for (auto _ : state) {
    t.MovePrevious();
    if (++steps == run) {
      t.SeekGreaterOrEqual("\x01");
      t.MovePrevious();
      steps = 0;
    }
  }
}

void BM_Retrieve(benchmark::State& state) {
  auto& t = TableFor(state.range(0));
  t.SetIndex("Names");
  t.SeekGreaterOrEqual("M");
  ContactRecord c;
  for (auto _ : state) benchmark::DoNotOptimize(t.Retrieve(c));
}

void BM_InsertDurable(benchmark::State& state) {
  auto& t = TableFor(state.range(0));
  std::uint64_t i = 5000000;
  for (auto _ : state) {
    if (!t.Insert(GeneratedCard(i++))) state.SkipWithError(t.LastError().c_str());
  }
}

// Replaces a card found by a seek (the seek is not timed) with a new name,
// so that its Names entry moves; a different card each time.
void BM_UpdateDurable(benchmark::State& state) {
  auto& t = TableFor(state.range(0));
  t.SetIndex("Names");
  std::mt19937_64 r(2);
  std::vector<std::string> keys;
  for (int k = 0; k < 4096; ++k)
    keys.emplace_back(GeneratedCard(r() % static_cast<std::uint64_t>(state.range(0))).Trimmed(0));
  ContactRecord c;
  std::size_t k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.SeekGreaterOrEqual(keys[k++ & 4095]);
    if (!t.Retrieve(c)) t.MoveFirst(), t.Retrieve(c);
    c.Set(0, "MOVED " + std::to_string(k) + " " + std::string(c.Trimmed(0)));
    state.ResumeTiming();
    if (!t.Update(c)) state.SkipWithError(t.LastError().c_str());
  }
}

void BM_RecordCount(benchmark::State& state) {
  auto& t = TableFor(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(t.RecordCount());
  const auto path = CardFile(state.range(0));
  state.counters["bytes_per_card"] =
      static_cast<double>(std::filesystem::file_size(path)) / static_cast<double>(state.range(0));
}

// What start-up pays: the check, open and count.
void BM_StartUpCheckOpenCount(benchmark::State& state) {
  const std::string path = CardFile(state.range(0));
  for (auto _ : state) {
    std::string message;
    EnsureCardDatabase(path, message);
    ContactTable t;
    t.Open(path);
    benchmark::DoNotOptimize(t.RecordCount());
  }
}

// What each card-file action pays after the first: open (the connection
// kept from the last action), count and close.
void BM_ActionOpenCountClose(benchmark::State& state) {
  const std::string path = CardFile(state.range(0));
  ContactTable t;
  for (auto _ : state) {
    t.Open(path);
    benchmark::DoNotOptimize(t.RecordCount());
    t.Close();
  }
}

#define SIZES Arg(1000)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Seek)->SIZES;
BENCHMARK(BM_Next)->SIZES;
BENCHMARK(BM_Previous)->SIZES;
BENCHMARK(BM_NextInBlankRun)->SIZES;
BENCHMARK(BM_PreviousInBlankRun)->SIZES;
BENCHMARK(BM_Retrieve)->SIZES;
BENCHMARK(BM_RecordCount)->SIZES;
BENCHMARK(BM_StartUpCheckOpenCount)->SIZES;
BENCHMARK(BM_ActionOpenCountClose)->SIZES;
BENCHMARK(BM_InsertDurable)->SIZES;
BENCHMARK(BM_UpdateDurable)->SIZES;

}  // namespace
}  // namespace morvane::bench

BENCHMARK_MAIN();
