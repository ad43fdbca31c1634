// Printer 1 on this machine: a file or device that lines are appended to,
// or a command that each printing run is piped to (one job per run). The
// setting MORVANE_PRINTER names it ("/dev/usb/lp0", "labels.txt",
// "|lp -d office"); unset, it is "|lp" where the lp command exists and the
// file printer.txt in the current directory otherwise.
//
// Nothing here waits for long or stops the program: a command that does not
// take its input in time, exits early or does not exist makes Write report
// false (SIGPIPE is ignored for the whole program).
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/printer.h"

namespace morvane {

class PrinterSink : public Printer {
 public:
  // The target named by MORVANE_PRINTER, or the default described above.
  static std::string TargetFromEnvironment();

  explicit PrinterSink(std::string target);
  ~PrinterSink() override;  // ends an open job
  PrinterSink(const PrinterSink&) = delete;
  PrinterSink& operator=(const PrinterSink&) = delete;

  bool Ready() override;
  bool Write(std::string_view bytes) override;
  void EndJob() override;

  const std::string& target() const { return target_; }

 private:
  bool IsCommand() const { return !target_.empty() && target_[0] == '|'; }
  bool OpenJob();
  void ReapFinished();

  std::string target_;
  int fd_ = -1;        // the open job: the file, or the pipe to the command
  pid_t child_ = -1;   // the command of the open job
  bool failed_ = false;  // the open job refused output; the rest is dropped
  std::vector<pid_t> unfinished_;  // commands that had not ended when their job did
};

// True when the command's program (its first word) can be run: a path to an
// executable file, or a name found on PATH.
bool CommandExists(std::string_view command);

}  // namespace morvane
