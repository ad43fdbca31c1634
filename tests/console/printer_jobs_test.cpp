// Printer 1's jobs over the fake printer: a job is done only once the
// printer has finished it, the notice shows only for a wait that lasts, and
// what the printer says reaches the screen escaped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/device_services.h"
#include "tests/support/headless_console.h"

namespace morvane {
namespace {

using testing::HeadlessConsole;

TEST(PrinterJobs, AJobIsDoneOnlyWhenThePrinterHasFinishedIt) {
  HeadlessConsole con;
  con.printer.finish_ms = 2'000;  // a spooler that takes its time
  std::vector<std::pair<bool, std::int64_t>> notices;
  const PrinterNotice notice = [&](bool show) { notices.emplace_back(show, con.clock.now_ms); };
  PrinterPrintLine("ONE");
  EXPECT_EQ(PrinterDeliver(notice), PrinterOutcome::kDone);
  EXPECT_TRUE(notices.empty());  // taken at once: no notice
  EXPECT_EQ(PrinterFinishJob(notice), PrinterOutcome::kDone);
  EXPECT_GE(con.clock.now_ms, 2'000);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_TRUE(notices[0].first);
  EXPECT_GE(notices[0].second, 500);
  EXPECT_FALSE(notices[1].first);
  EXPECT_EQ(con.printer.bytes, "ONE\r\n");
  EXPECT_EQ(con.printer.jobs_ended, 1);

  // The same printer failing its jobs: the job failed, however long it took.
  con.printer.fail_jobs = true;
  PrinterPrintText("TWO");  // an unfinished line is ended
  EXPECT_EQ(PrinterFinishJob(notice), PrinterOutcome::kFailed);
  EXPECT_EQ(con.printer.bytes, "ONE\r\nTWO\r\n");
}

TEST(PrinterJobs, OutsideTextReachesTheScreenEscaped) {
  const struct {
    std::string outside, shown;
  } cases[] = {
      {"lp: Error - No default destination.", "lp: Error - No default destination."},
      {"\x1b]0;owned\x07 \x1b[2J\r\x7f", "\\x1b]0;owned\\x07 \\x1b[2J\\x0d\\x7f"},
      {"Drucker \xE2\x80\x9E"
       "B\xC3\xBCro\xE2\x80\x9C",
       "Drucker ?B\x81ro?"},  // quotes, u umlaut
      {"C1 \xC2\x9B"
       "31m",
       "C1 \\xc2\\x9b31m"},
      {"cut \xC3", "cut \\xc3"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScreenSafeText(c.outside, 70), c.shown) << c.outside;
  EXPECT_EQ(ScreenSafeText(std::string(100, 'x'), 70).size(), 70u);
}

}  // namespace
}  // namespace morvane
