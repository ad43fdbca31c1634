// Placeholder until the help screen and hot keys land.
#include "app/desk.h"

namespace morvane {
void HelpScreen() {}
void ArmHotKeys() {}
}  // namespace morvane
