// Printer 1 on this machine: a file or device that output is appended to,
// or a command that each printing run is piped to (one job per run). The
// setting MORVANE_PRINTER names it ("/dev/usb/lp0", "labels.txt",
// "|lp -d office"); unset, it is "|lp" where the lp command exists and the
// file printer.txt in the current directory otherwise. The lp command gets
// the job's title ("lp -t TITLE") unless the setting gives one.
//
// Nothing here waits: output is offered without blocking (a command that
// reads late simply takes nothing for a while), and the end of a command is
// asked for, never waited for. A command's job has failed when it refused
// output (it stopped reading) or ended with a non-zero status or a signal;
// its standard error is kept (the first line tells why) and never reaches
// the terminal. Its standard output goes nowhere. SIGPIPE is ignored for
// the whole program.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/printer/printer.h"

namespace morvane {

class PrinterSink : public Printer {
 public:
  // The target named by MORVANE_PRINTER, or the default described above.
  static std::string TargetFromEnvironment();

  explicit PrinterSink(std::string target);
  ~PrinterSink() override;  // ends an open job; a command finishes on its own
  PrinterSink(const PrinterSink&) = delete;
  PrinterSink& operator=(const PrinterSink&) = delete;

  bool Ready() override;
  std::ptrdiff_t Offer(std::string_view bytes) override;
  void EndJob() override;
  PrinterJobState JobState() override;
  std::string FailureText() override;
  void SetJobTitle(std::string_view title) override;

  const std::string& target() const { return target_; }

 private:
  bool IsCommand() const { return !target_.empty() && target_[0] == '|'; }
  void OpenJob();
  void StartCommand();
  void Fail(std::string reason);
  void ReadErrors();    // takes what the command has written on standard error
  void CheckCommand();  // notes the command's end once it has ended
  void ForgetCommand();
  void ReapFinished();

  std::string target_;
  std::string title_;   // of the next job
  bool open_ = false;   // a job is open (output offered since the last end)
  int fd_ = -1;         // the open job's file, or the pipe to the command
  int errors_fd_ = -1;  // the command's standard error
  pid_t child_ = -1;    // the command of the open or last job, until it ended
  bool ended_ = false;  // the command has ended, with this wait status:
  int status_ = 0;
  bool failed_ = false;  // output was refused; why:
  std::string reason_;
  std::string errors_;             // the start of the command's standard error
  std::vector<pid_t> unfinished_;  // commands left running by earlier jobs
};

// True when the command's program (its first word) can be run: a path to an
// executable file, or a name found on PATH.
bool CommandExists(std::string_view command);

// The command with the job's title: " -t 'TITLE'" added when its program is
// lp and none of its words is a -t option; other commands as they are.
std::string WithJobTitle(std::string_view command, std::string_view title);

}  // namespace morvane
