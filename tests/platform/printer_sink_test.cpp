#include "platform/printer/printer_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/printer/printer_text.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PrinterSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/morvane-printer-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps the CR LF pairs and high bytes as they were written. A file that does not
  // exist reads as an empty string.
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Offers bytes until the printer has taken them all, as the console does;
  // false when it refused them.
  static bool WriteAll(PrinterSink& sink, std::string_view bytes, int* busy_offers = nullptr) {
    // The limit is looked at only when an offer takes nothing, so a slow printer that still makes
    // progress is not cut off.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!bytes.empty()) {
      // A negative result is a refusal, 0 means nothing could be taken just now, and a positive
      // result is the number of bytes taken.
      const std::ptrdiff_t n = sink.Offer(bytes);
      if (n < 0) return false;
      if (n == 0) {
        if (busy_offers != nullptr) ++*busy_offers;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
      }
      // After a busy offer n is 0 and this removes nothing, so the same bytes are offered again.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Ends the job and asks until the printer has finished it.
  static PrinterJobState Finish(PrinterSink& sink) {
    // The job has to be ended before polling, as a command like cat runs on until its input
    // closes.
    sink.EndJob();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    PrinterJobState state;
    while ((state = sink.JobState()) == PrinterJobState::kWorking &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    // Still kWorking if the ten seconds ran out, so a stuck command fails the caller's comparison
    // instead of hanging the test.
    return state;
  }

  fs::path Script(const std::string& name, const std::string& body) {
    const fs::path path = dir_ / name;
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before it is made executable and run.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  fs::path dir_;
};

TEST_F(PrinterSinkTest, FileTargetAppendsEveryJob) {
  const fs::path out = dir_ / "printer.txt";
  { std::ofstream(out) << "earlier\r\n"; }
  PrinterSink sink(out.string());
  EXPECT_TRUE(sink.Ready());
  EXPECT_TRUE(WriteAll(sink, "LINE ONE\r\n"));
  EXPECT_TRUE(WriteAll(sink, "LINE TWO\r\n"));
  EXPECT_EQ(Finish(sink), PrinterJobState::kDone);
  // The same sink takes a new job after the first has finished, and the file keeps what was there.
  EXPECT_TRUE(WriteAll(sink, "\xB0 NEXT JOB\r\n"));
  EXPECT_EQ(Finish(sink), PrinterJobState::kDone);
  EXPECT_EQ(Read(out), "earlier\r\nLINE ONE\r\nLINE TWO\r\n\xB0 NEXT JOB\r\n");
}

TEST_F(PrinterSinkTest, FileTargetThatCannotBeOpenedIsNotReady) {
  PrinterSink sink((dir_ / "no-such-dir" / "printer.txt").string());
  EXPECT_FALSE(sink.Ready());
  EXPECT_EQ(sink.Offer("lost\r\n"), -1);
  EXPECT_EQ(Finish(sink), PrinterJobState::kFailed);
  EXPECT_NE(sink.FailureText().find("No such file or directory"), std::string::npos);
}

TEST_F(PrinterSinkTest, AFullDiskIsAFailedJobWithTheSystemsReason) {
  // /dev/full opens normally but fails each write for lack of space, so the sink is ready and the
  // error comes with the output.
  PrinterSink sink("/dev/full");
  ASSERT_TRUE(sink.Ready());
  EXPECT_FALSE(WriteAll(sink, "LINE\r\n"));
  // The failure already shows before EndJob, and the Finish below must not turn it into kDone.
  EXPECT_EQ(sink.JobState(), PrinterJobState::kFailed);
  EXPECT_EQ(Finish(sink), PrinterJobState::kFailed);
  EXPECT_EQ(sink.FailureText(), "cannot write /dev/full: No space left on device");
}

TEST_F(PrinterSinkTest, CommandTargetGetsOneJobPerRun) {
  const fs::path out = dir_ / "piped.txt";
  // The >> matters: the command runs once per job, and a single > would wipe the first job's lines
  // when the second run starts.
  PrinterSink sink("|cat >> '" + out.string() + "'");
  EXPECT_TRUE(sink.Ready());
  EXPECT_TRUE(WriteAll(sink, "FIRST\r\n"));
  EXPECT_TRUE(WriteAll(sink, "SECOND\r\n"));
  EXPECT_EQ(Finish(sink), PrinterJobState::kDone);
  EXPECT_EQ(Read(out), "FIRST\r\nSECOND\r\n");
  EXPECT_TRUE(WriteAll(sink, "THIRD\r\n"));
  EXPECT_EQ(Finish(sink), PrinterJobState::kDone);
  EXPECT_EQ(Read(out), "FIRST\r\nSECOND\r\nTHIRD\r\n");
}

TEST_F(PrinterSinkTest, MissingCommandIsNotReady) {
  PrinterSink sink("|morvane-no-such-spooler -x");
  EXPECT_FALSE(sink.Ready());
  EXPECT_EQ(sink.Offer("lost\r\n"), -1);
  EXPECT_EQ(Finish(sink), PrinterJobState::kFailed);
}

TEST_F(PrinterSinkTest, CommandThatStopsReadingRefusesOutputAndTheProgramGoesOn) {
  PrinterSink sink("|true");
  ASSERT_TRUE(sink.Ready());
  const std::string block(64 * 1024, 'x');
  bool refused = false;
  // The pipe can hold some output even though true reads none, so one accepted block proves
  // nothing. Up to 4 MiB is offered, far more than a pipe's usual capacity, until a write meets
  // the closed end.
  for (int i = 0; i < 64 && !refused; ++i) refused = !WriteAll(sink, block);
  EXPECT_TRUE(refused);  // a broken pipe, not a killed program
  // The command itself exits with status 0, yet the job has failed because its output was refused.
  EXPECT_EQ(Finish(sink), PrinterJobState::kFailed);
  EXPECT_EQ(sink.FailureText(), "the printer command stopped taking output");
}

// A command that starts reading late takes nothing for a while: the offers
// return at once, pieces go whole or not at all, and every byte arrives.
TEST_F(PrinterSinkTest, ACommandThatReadsLateTakesNothingMeanwhileAndThenEverything) {
  const fs::path out = dir_ / "late.txt";
  PrinterSink sink("|sleep 0.3; cat > '" + out.string() + "'");
  const std::string piece(1000, 'L');
  int busy = 0;
  // 200 pieces of 1000 bytes are more than the usual 64 KiB pipe holds, so some offers must find
  // it full while the command sleeps.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(WriteAll(sink, piece, &busy));
  EXPECT_GT(busy, 0);  // the pipe was full before the command read
  EXPECT_EQ(Finish(sink), PrinterJobState::kDone);
  EXPECT_EQ(Read(out), std::string(200 * 1000, 'L'));
}

// The spooler on a machine with no printer set up: a failed job, in the
// command's own words, and none of them on the program's standard error.
TEST_F(PrinterSinkTest, ACommandThatFailsIsAFailedJobInItsOwnWords) {
  // The script reads its input to the end first, so the write succeeds and the failure comes from
  // the exit status alone.
  const fs::path lp = Script("lp",
                             "cat > /dev/null\n"
                             "echo 'lp: Error - No default destination.' >&2\n"
                             "echo 'a second line' >&2\n"
                             "exit 1\n");
  const fs::path caught = dir_ / "stderr.txt";
  // Standard error is redirected before the sink exists, because a command it starts would inherit
  // descriptor 2.
  const int saved = ::dup(2);
  const int file = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(file, 2);
  ::close(file);
  PrinterSink sink("|" + lp.string());
  // Results are kept and checked after descriptor 2 is restored, so a failed check cannot leave
  // the test program's errors going to the file.
  const bool written = WriteAll(sink, "A LABEL\r\n");
  const PrinterJobState state = Finish(sink);
  ::dup2(saved, 2);
  ::close(saved);
  EXPECT_TRUE(written);
  EXPECT_EQ(state, PrinterJobState::kFailed);
  // Just the first of the two error lines becomes the failure text.
  EXPECT_EQ(sink.FailureText(), "lp: Error - No default destination.");
  EXPECT_EQ(Read(caught), "");

  // A failure without a word says how the command ended.
  PrinterSink silent("|" + Script("quiet", "exit 3\n").string());
  // The script exits without reading, so whether this byte is taken is a matter of timing and the
  // result is left unchecked.
  WriteAll(silent, "x");
  EXPECT_EQ(Finish(silent), PrinterJobState::kFailed);
  EXPECT_EQ(silent.FailureText(), "the printer command ended with status 3");
}

TEST_F(PrinterSinkTest, TargetFromTheSetting) {
  const char* saved_path = std::getenv("PATH");
  // Copied because the setenv calls below may invalidate the pointer from getenv.
  const std::string path = saved_path != nullptr ? saved_path : "";
  ::setenv("MORVANE_PRINTER", "|lp -d office", 1);
  EXPECT_EQ(PrinterSink::TargetFromEnvironment(), "|lp -d office");
  ::setenv("MORVANE_PRINTER", "", 1);
  ::setenv("PATH", dir_.c_str(), 1);  // no lp here
  // An empty setting counts as none, and without lp on the PATH the target falls back to a file.
  EXPECT_EQ(PrinterSink::TargetFromEnvironment(), "printer.txt");
  Script("lp", "cat > /dev/null\n");
  // The same call now finds the script just written, so the PATH is searched anew and not
  // remembered.
  EXPECT_EQ(PrinterSink::TargetFromEnvironment(), "|lp");
  ::setenv("PATH", path.c_str(), 1);
  ::unsetenv("MORVANE_PRINTER");
}

// The lp command gets the job's title unless its setting gives one; the
// title set applies to the next job only. An lp stand-in records its
// arguments and what it was given.
TEST_F(PrinterSinkTest, TheLpCommandGetsTheJobsTitle) {
  const struct {
    std::string command, title, run;
  } cases[] = {
      {"lp", "Morvane mailing labels", "lp -t 'Morvane mailing labels'"},
      {"/usr/bin/lp -d office", "Tape", "/usr/bin/lp -d office -t 'Tape'"},
      {"lp -t Mine", "Tape", "lp -t Mine"},
      {"lp", "it's $(rm -rf /); `x`", "lp -t 'it s   rm -rf      x '"},
      {"lpr", "Tape", "lpr"},
      {"lp | cat", "Tape", "lp | cat"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithJobTitle(c.command, c.title), c.run) << c.command;

  const fs::path lp = Script(
      "lp", "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/argv.txt\"\ncat > \"$(dirname \"$0\")/in.txt\"\n");
  PrinterSink sink("|" + lp.string());
  sink.SetJobTitle("Morvane mailing labels");
  ASSERT_TRUE(WriteAll(sink, "M\xC3\x9cLLER\r\n"));
  EXPECT_EQ(Finish(sink), PrinterJobState::kDone);
  EXPECT_EQ(Read(dir_ / "argv.txt"), "-t\nMorvane mailing labels\n");
  EXPECT_EQ(Read(dir_ / "in.txt"), "M\xC3\x9cLLER\r\n");
  ASSERT_TRUE(WriteAll(sink, "NEXT\r\n"));  // a job without a title of its own
  EXPECT_EQ(Finish(sink), PrinterJobState::kDone);
  EXPECT_EQ(Read(dir_ / "argv.txt"), "-t\nMorvane\n");
}

// Text lines go to the printer in UTF-8, or in code page 437 where the
// setting asks for it (any case), each character it lacks as "?";
// control characters are blanks either way.
TEST(PrinterText, LinesGoInUtf8OrInCodePage437AsSet) {
  const struct {
    const char* setting;
    PrinterCharset charset;
  } settings[] = {{nullptr, PrinterCharset::kUtf8},  {"cp437", PrinterCharset::kCp437},
                  {"CP437", PrinterCharset::kCp437}, {"Ibm437", PrinterCharset::kCp437},
                  {"utf-8", PrinterCharset::kUtf8},  {"latin1", PrinterCharset::kUtf8}};
  for (const auto& s : settings) {
    if (s.setting == nullptr) ::unsetenv("MORVANE_PRINTER_CHARSET");
    else
      ::setenv("MORVANE_PRINTER_CHARSET", s.setting, 1);
    EXPECT_EQ(PrinterCharsetFromEnvironment(), s.charset) << (s.setting ? s.setting : "unset");
  }
  ::unsetenv("MORVANE_PRINTER_CHARSET");
  const struct {
    std::string text, utf8, cp437;
  } cases[] = {
      {"ANN ADAMS", "ANN ADAMS", "ANN ADAMS"},
      {"HANS MÜLLER, KRAKÓW", "HANS MÜLLER, KRAKÓW", "HANS M\x9ALLER, KRAK?W"},
      {"ΣΩΚΡΆΤΗΣ", "ΣΩΚΡΆΤΗΣ", "\xE4\xEA?????\xE4"},
      {"王小明 €", "王小明 €", "??? ?"},
      {"A\tB\x1b[2J\xC2\x9B", "A B [2J ", "A B [2J "},
      {"M\x81LLER", "MüLLER", "M\x81LLER"},  // not UTF-8: taken as code page 437
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrinterText(c.text, PrinterCharset::kUtf8), c.utf8) << c.text;
    EXPECT_EQ(PrinterText(c.text, PrinterCharset::kCp437), c.cp437) << c.text;
  }
  EXPECT_EQ(PrinterTextFromCp437("  \xEC", PrinterCharset::kUtf8), "  ∞");
  EXPECT_EQ(PrinterTextFromCp437("  \xEC", PrinterCharset::kCp437), "  \xEC");
}

}  // namespace
}  // namespace morvane
