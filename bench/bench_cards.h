// Generated card files for the benchmarks: N plausible cards (upper case,
// many shared names, the first comment line blank on 80 % of them), built
// once by a bulk load and kept in the build directory for later runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "cardfile/contact_record.h"
#include "cardfile/contact_table.h"

namespace morvane::bench {

inline std::string DataDir() {
  std::string dir = MORVANE_BENCH_DATA_DIR;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

// Card number i of every generated file (the same i gives the same card).
inline ContactRecord GeneratedCard(std::uint64_t i) {
  static const char* const kFirst[] = {"JOHN",    "MARY",    "ROBERT", "PATRICIA",  "JAMES",   "LINDA",
                                       "MICHAEL", "BARBARA", "DAVID",  "ELIZABETH", "WILLIAM", "JENNIFER",
                                       "RICHARD", "MARIA",   "JOSEPH", "SUSAN"};
  static const char* const kLast[] = {"SMITH",     "JOHNSON", "WILLIAMS", "BROWN",     "JONES",
                                      "GARCIA",    "MILLER",  "DAVIS",    "RODRIGUEZ", "MARTINEZ",
                                      "HERNANDEZ", "LOPEZ",   "GONZALEZ", "WILSON",    "ANDERSON",
                                      "THOMAS",    "TAYLOR",  "MOORE",    "JACKSON",   "MARTIN"};
  static const char* const kCity[] = {"SPRINGFIELD", "RIVERSIDE", "FRANKLIN", "GREENVILLE", "BRISTOL",
                                      "CLINTON",     "FAIRVIEW",  "SALEM",    "MADISON",    "GEORGETOWN"};
  static const char* const kState[] = {"IL", "CA", "TX", "NY", "OH", "PA", "MA", "WA"};
  std::mt19937_64 r(i * 0x9E3779B97F4A7C15ull + 1);
  ContactRecord c;
  c.Set(0, std::string(kLast[r() % 20]) + ", " + kFirst[r() % 16] + " " + static_cast<char>('A' + r() % 26));
  c.Set(1, r() % 3 == 0 ? std::string() : "COMPANY " + std::to_string(r() % 50000) + " INC");
  c.Set(2, std::to_string(1 + r() % 9999) + " MAIN STREET");
  c.Set(3, kCity[r() % 10]);
  c.Set(4, kState[r() % 8]);
  c.Set(5, std::to_string(10000 + r() % 89999));
  c.Set(6, r() % 5 == 0 ? "CODE " + std::to_string(r() % 100) : std::string());
  c.Set(7, r() % 10 == 0 ? "SECOND LINE" : std::string());
  c.Set(8, "555-" + std::to_string(1000000 + r() % 8999999));
  c.Set(9, r() % 2 == 0 ? "555-" + std::to_string(1000000 + r() % 8999999) : std::string());
  return c;
}

// The path of a card file with n generated cards; made when missing.
inline std::string CardFile(std::int64_t n) {
  const std::string path = DataDir() + "/cards-" + std::to_string(n) + ".dat";
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    ContactTable t;
    if (t.Open(path) && t.RecordCount() == n) return path;
    t.Close();
    std::filesystem::remove(path, ec);
  }
  // Built under another name and renamed when complete, so that a broken
  // run never leaves a short file to be reused.
  const std::string tmp = path + ".building";
  std::filesystem::remove(tmp, ec);
  std::filesystem::remove(tmp + "-wal", ec);
  std::filesystem::remove(tmp + "-shm", ec);
  {
    ContactTable t;
    if (!t.Open(tmp) || !t.BeginBatch()) {
      std::fprintf(stderr, "%s\n", t.LastError().c_str());
      return {};
    }
    for (std::int64_t i = 0; i < n; ++i) t.Insert(GeneratedCard(static_cast<std::uint64_t>(i)));
    if (!t.CommitBatch()) {
      std::fprintf(stderr, "%s\n", t.LastError().c_str());
      return {};
    }
  }
  std::filesystem::rename(tmp, path, ec);
  return path;
}

// A fresh copy of the n-card file that a benchmark may change.
inline std::string WorkingCopy(std::int64_t n, const std::string& tag) {
  const std::string from = CardFile(n);
  const std::string to = DataDir() + "/work-" + tag + "-" + std::to_string(n) + ".dat";
  std::error_code ec;
  std::filesystem::remove(to + "-wal", ec);
  std::filesystem::remove(to + "-shm", ec);
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return to;
}

}  // namespace morvane::bench
