// A file being made (with the files SQLite keeps beside it, and the private
// folder it is in) that an interrupt, a hang-up or a termination removes
// before the program ends as the signal says, while the object lives.
#pragma once

#include <signal.h>

#include <iterator>
#include <string>

namespace morvane {

class RemovedOnSignal {
 public:
  // folder may be "" (the file is not in a private folder of its own).
  RemovedOnSignal(const std::string& path, const std::string& folder);
  ~RemovedOnSignal();
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction before_[std::size(kSignals)]{};
};

}  // namespace morvane
