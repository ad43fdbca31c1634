// The sync of a card file with a folder of vCards at 100,000 cards, wall
// clock, one run each, in this order: the first sync into an empty folder
// (every card written as a file), a sync with nothing changed, and a sync
// after one card was changed at the desk (found and written back).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "cardfile/card_sync.h"
#include "cardfile/contact_table.h"
#include "bench/bench_cards.h"

namespace morvane::bench {
namespace {

std::string Folder(std::int64_t n) { return DataDir() + "/vdir-" + std::to_string(n); }
std::string Cards(std::int64_t n) { return DataDir() + "/work-sync-" + std::to_string(n) + ".dat"; }

bool RunSync(benchmark::State& state, ContactTable& t, std::int64_t want_written) {
  std::ostringstream report;
  SyncSummary summary;
  std::string error;
  if (!SyncCards(t, Folder(state.range(0)), SyncOptions{}, report, summary, error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  if (summary.files_written != want_written) {
    state.SkipWithError(("files written: " + std::to_string(summary.files_written)).c_str());
    return false;
  }
  state.counters["files_written"] = static_cast<double>(summary.files_written);
  return true;
}

void BM_SyncFirstIntoEmptyFolder(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(Folder(state.range(0)));
    std::filesystem::create_directories(Folder(state.range(0)));
    const std::string path = WorkingCopy(state.range(0), "sync");
    ContactTable t;
    if (!t.Open(path)) return state.SkipWithError(t.LastError().c_str());
    state.ResumeTiming();
    if (!RunSync(state, t, state.range(0))) return;
  }
}

void BM_SyncNothingChanged(benchmark::State& state) {
  ContactTable t;
  if (!t.Open(Cards(state.range(0)))) return state.SkipWithError(t.LastError().c_str());
  for (auto _ : state) RunSync(state, t, 0);
}

void BM_SyncOneCardChanged(benchmark::State& state) {
  ContactTable t;
  if (!t.Open(Cards(state.range(0)))) return state.SkipWithError(t.LastError().c_str());
  for (auto _ : state) {
    state.PauseTiming();
    ContactRecord c;
    if (!t.GoTo(state.range(0) / 2) || !t.Retrieve(c)) return state.SkipWithError(t.LastError().c_str());
    c.Set(8, c.Trimmed(8) == "555-0000" ? "555-0001" : "555-0000");
    if (!t.Update(c)) return state.SkipWithError(t.LastError().c_str());
    state.ResumeTiming();
    RunSync(state, t, 1);
  }
}

#define RUNS Arg(100000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_SyncFirstIntoEmptyFolder)->RUNS;
BENCHMARK(BM_SyncNothingChanged)->RUNS;
BENCHMARK(BM_SyncOneCardChanged)->RUNS;

}  // namespace
}  // namespace morvane::bench

BENCHMARK_MAIN();
