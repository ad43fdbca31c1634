// The note pad desk tool: picks, loads, edits and saves ".pad" note files.
#pragma once

namespace morvane {

void NotePad();

}  // namespace morvane
