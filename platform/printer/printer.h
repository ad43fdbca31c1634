// Printer seam: printer 1 takes plain bytes (lines ended by CR LF, or a
// PostScript document). A job groups the output of one printing run.
//
// Nothing here waits. Offer takes what the printer takes now and the state
// of a job is asked for, so that the caller decides how long to wait, what
// to show meanwhile and when the user may stop it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

enum class PrinterJobState {
  kWorking,  // open, or ended and the printer still finishing it
  kDone,     // ended and finished well (also: no job yet)
  kFailed,   // output refused, or the printer said the job failed
};

class Printer {
 public:
  virtual ~Printer() = default;
  // True when the sink can take output now (a file or device that can be
  // opened for appending, a command that exists).
  virtual bool Ready() = 0;
  // Hands bytes to the current job (opening one when none is open) without
  // waiting. Returns how many of them the printer took: all, some, or 0
  // when it takes nothing now (offer the rest again later); -1 when the job
  // has failed. A piece of up to kWholePiece bytes is taken whole or not at
  // all wherever the sink allows it (a pipe does).
  virtual std::ptrdiff_t Offer(std::string_view bytes) = 0;
  // Ends the current job's output (flushes a file, closes a spooler pipe).
  // The printer may go on working on it: see JobState.
  virtual void EndJob() = 0;
  // The state of the open job, or of the one ended last.
  virtual PrinterJobState JobState() = 0;
  // The title of the next job that opens ("Morvane" when none is given), as
  // the spooler lists it. Letters, digits, blanks and ".,:-" only; anything
  // else becomes a blank.
  virtual void SetJobTitle(std::string_view title) { (void)title; }
  // Why the job failed, in the printer's own words where it gave any (a
  // command's first line of standard error), else the system's reason.
  // Raw bytes from outside the program: escape them before showing them.
  virtual std::string FailureText() = 0;

  static constexpr std::size_t kWholePiece = 4096;
};

}  // namespace morvane
