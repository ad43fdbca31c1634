// Removing a file being made when a signal ends the program. The handler
// may only make async-signal-safe calls, so the names are kept in fixed
// buffers beforehand.
#include "platform/files/removed_on_signal.h"

#include <unistd.h>

#include <cstring>
#include <iterator>

namespace morvane {
namespace {

char names[4][4096] = {};
char folder_name[4096] = {};

void Handle(int signal_number) {
  for (const auto& n : names)
    if (n[0] != '\0') ::unlink(n);
  if (folder_name[0] != '\0') ::rmdir(folder_name);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

RemovedOnSignal::RemovedOnSignal(const std::string& path, const std::string& folder) {
  int i = 0;
  for (const char* end : {"", "-wal", "-shm", "-journal"}) {
    const std::string name = path + end;
    if (name.size() < sizeof names[0]) std::memcpy(names[i++], name.c_str(), name.size() + 1);
  }
  if (folder.size() < sizeof folder_name) std::memcpy(folder_name, folder.c_str(), folder.size() + 1);
  struct sigaction action {};
  action.sa_handler = &Handle;
  sigemptyset(&action.sa_mask);
  for (std::size_t k = 0; k < std::size(kSignals); ++k) sigaction(kSignals[k], &action, &before_[k]);
}

RemovedOnSignal::~RemovedOnSignal() {
  for (std::size_t k = 0; k < std::size(kSignals); ++k) sigaction(kSignals[k], &before_[k], nullptr);
  for (auto& n : names) n[0] = '\0';
  folder_name[0] = '\0';
}

}  // namespace morvane
