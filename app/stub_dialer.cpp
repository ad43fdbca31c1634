// Placeholder until the dialer, port configuration and labels land.
#include "app/desk.h"

namespace morvane {
void PrintMailingLabels() {}
void DialNumber(const std::string&) {}
void ConfigureModemPort() {}
bool LoadComPort() { return false; }
}  // namespace morvane
