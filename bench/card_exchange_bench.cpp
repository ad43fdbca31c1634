// Export and import of the whole card file, CSV and vCard, at 100,000 and
// 1,000,000 cards: the time of one full run, wall clock.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cardfile/card_exchange.h"
#include "cardfile/contact_table.h"
#include "bench/bench_cards.h"

namespace morvane::bench {
namespace {

// Opens the table once, outside the timed loop, so a pass covers creating the output file, writing
// the cards and closing it.
void Export(benchmark::State& state, CardFormat format) {
  ContactTable t;
  if (!t.Open(CardFile(state.range(0)))) return state.SkipWithError(t.LastError().c_str());
  const std::string out_path = DataDir() + "/export.out";
  for (auto _ : state) {
    // Truncated on each pass and closed by its destructor at the end of it, so the size read after
    // the loop covers flushed data from the last pass only.
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    std::int64_t n = 0;
    std::string error;
    if (!ExportCards(t, format, out, n, error) || n != state.range(0)) state.SkipWithError(error.c_str());
  }
  // An output of 15,000,000 bytes for 100,000 cards would give 150.
  state.counters["bytes_per_card"] =
      static_cast<double>(std::filesystem::file_size(out_path)) / static_cast<double>(state.range(0));
  std::filesystem::remove(out_path);
}
void BM_ExportCsv(benchmark::State& state) { Export(state, CardFormat::kCsv); }
void BM_ExportVCard(benchmark::State& state) { Export(state, CardFormat::kVCard); }

// The text of n generated cards in the given format, made once.
const std::string& Text(std::int64_t n, CardFormat format) {
  // References to map elements stay valid when other entries are added, so callers may keep the
  // returned text while another size or format is made.
  static std::map<std::pair<std::int64_t, int>, std::string> made;
  auto& text = made[{n, static_cast<int>(format)}];
  if (text.empty()) {
    if (format == CardFormat::kCsv) text = CsvHeader();
    for (std::int64_t i = 0; i < n; ++i) {
      const ContactRecord c = GeneratedCard(static_cast<std::uint64_t>(i));
      // The uid counts from 1 and the time stamp is fixed, so the same n gives the same text in
      // every run.
      text += format == CardFormat::kCsv ? CsvRecord(c)
                                         : VCardOf(c, "uid-" + std::to_string(i + 1), "20261224T000000Z");
    }
  }
  return text;
}

// Into a new, empty card file: one transaction, indexes built at the end.
void Import(benchmark::State& state, CardFormat format) {
  // Made before the loop, so generating the cards is not timed.
  const std::string& text = Text(state.range(0), format);
  const std::string path = DataDir() + "/import.dat";
  for (auto _ : state) {
    state.PauseTiming();
    // The side files go too, since a leftover write-ahead log must not meet a new database.
    // Removing a missing file is no error.
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(path + end);
    ContactTable t;
    if (!t.Open(path)) return state.SkipWithError(t.LastError().c_str());
    std::istringstream in(text);
    std::ostringstream report;
    ImportSummary summary;
    std::string error;
    state.ResumeTiming();
    // A single card not added fails the run: 99,999 of 100,000 is reported as an error.
    if (!ImportCards(t, format, in, false, report, summary, error) || summary.added != state.range(0))
      state.SkipWithError(error.c_str());
  }
  for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(path + end);
}
void BM_ImportCsv(benchmark::State& state) { Import(state, CardFormat::kCsv); }
void BM_ImportVCard(benchmark::State& state) { Import(state, CardFormat::kVCard); }

// Begins with Arg because it is pasted after an arrow.
#define RUNS Arg(100000)->Arg(1000000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ExportCsv)->RUNS;
BENCHMARK(BM_ExportVCard)->RUNS;
BENCHMARK(BM_ImportCsv)->RUNS;
BENCHMARK(BM_ImportVCard)->RUNS;

}  // namespace
}  // namespace morvane::bench

BENCHMARK_MAIN();
