// The text editor's held state: one per run, open from the opening call
// to the closing call.
#include "console/console.h"
#include "console/direct_video.h"
#include "console/run_parts.h"
#include "notepad/text_editor_parts.h"

namespace morvane::editing {

HeldState& Held() { return RunPart<HeldState>(); }

// Puts back the screen saved at the first call and hides the cursor.
void CloseHeld(HeldState& held) {
  if (held.open && !held.saved.empty()) {
    RestoreRect(1, 1, held.saved_rows, kScreenColumns, held.saved);
  }
  held.saved.clear();
  held.saved.shrink_to_fit();
  held.image.clear();
  held.open = false;
  MoveCursor(kKeep, kKeep, 0, held.bottom_line - 1, held.bottom_line);
}

}  // namespace morvane::editing
