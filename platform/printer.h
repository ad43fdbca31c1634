// Printer seam: printer 1 takes plain bytes; lines arrive ended by CR LF.
// A job groups the lines of one printing run.
#pragma once

#include <string_view>

namespace morvane {

class Printer {
 public:
  virtual ~Printer() = default;
  // True when the sink can take output now (a file or device that can be
  // opened for appending, a command that exists).
  virtual bool Ready() = 0;
  // Appends bytes to the current job (opening one when none is open).
  // False when the sink refused them.
  virtual bool Write(std::string_view bytes) = 0;
  // Ends the current job (flushes a file, closes a spooler pipe).
  virtual void EndJob() = 0;
};

}  // namespace morvane
