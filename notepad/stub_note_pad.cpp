// Placeholder until the note pad lands: returns at once.
#include "notepad/note_pad.h"

namespace morvane {
void NotePad() {}
}  // namespace morvane
