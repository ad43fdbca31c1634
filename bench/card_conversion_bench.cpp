// Converting a card file of the earlier version (code page 437 BLOBs, a
// quarter of the cards with letters above 127) at 100,000 and 1,000,000
// cards: the first open that may write, which rewrites every card and
// builds the ten indexes again in one transaction. Wall-clock time of one
// open, on a fresh copy each time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/bench_cards.h"
#include "cardfile/contact_table.h"
#include "tests/cardfile/earlier_card_file.h"

namespace morvane::bench {
namespace {

// The earlier card file with n generated cards; made when missing.
std::string EarlierFile(std::int64_t n) {
  const std::string path = DataDir() + "/earlier-" + std::to_string(n) + ".dat";
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return path;
  const std::string tmp = path + ".building";
  std::filesystem::remove(tmp, ec);
  const bool ok = testing::MakeEarlierCardFile(tmp, n, [](std::int64_t i, std::vector<std::string>& f) {
    const ContactRecord c = GeneratedCard(static_cast<std::uint64_t>(i));
    for (int k = 0; k < kFieldCount; ++k) f[static_cast<std::size_t>(k)] = c.Trimmed(k);
    if (i % 4 == 0) f[0] = "M\x81LLER, J\x9ARGEN " + std::to_string(i % 1000);  // ü, Ü
    if (i % 8 == 0) f[3] = "K\x99LN";                                           // Ö
  });
  if (!ok) {
    std::fprintf(stderr, "cannot make %s\n", tmp.c_str());
    return {};
  }
  std::filesystem::rename(tmp, path, ec);
  return path;
}

void BM_ConvertEarlierCardFile(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const std::string from = EarlierFile(n);
  const std::string to = DataDir() + "/work-convert-" + std::to_string(n) + ".dat";
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    for (const char* end : {"-wal", "-shm"}) std::filesystem::remove(to + end, ec);
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    state.ResumeTiming();
    ContactTable t;
    if (!t.Open(to)) state.SkipWithError(t.LastError().c_str());
    benchmark::DoNotOptimize(t.RecordCount());
    t.CloseFile();
  }
  state.counters["cards"] = static_cast<double>(n);
}
BENCHMARK(BM_ConvertEarlierCardFile)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace morvane::bench

BENCHMARK_MAIN();
