// The one desk of the run and the clearing of the card being worked on.
#include "app/desk.h"

namespace morvane {

Desk& TheDesk() {
  static Desk desk;
  return desk;
}

void ClearRecord() {
  Desk& desk = TheDesk();
  for (std::string& field : desk.EditFields) field.clear();
  desk.CardBuffer.Clear();
}

}  // namespace morvane
