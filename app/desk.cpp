// The one desk of the run and the clearing of the card being worked on.
#include "app/desk.h"

#include "console/run_parts.h"

namespace morvane {

Desk& TheDesk() { return RunPart<Desk>(); }

void ClearRecord() {
  Desk& desk = TheDesk();
  for (std::string& field : desk.EditFields) field.clear();
  desk.CardBuffer.Clear();
}

}  // namespace morvane
