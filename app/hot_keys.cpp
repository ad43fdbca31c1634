// The hot keys F1, F3, F5, F6 and F8 and the soft keys F4, F9 and F10.
// A hot key's tool opens over whatever runs and gives back the cursor and
// colours it found; F3 abandons what runs for a new main-loop pass. A tool
// that is already open ignores its own key (each tool keeps its open flag).
#include <functional>
#include <utility>

#include "app/desk.h"
#include "console/console.h"
#include "notepad/note_pad.h"
#include "tools/calculator.h"
#include "tools/calendar.h"

namespace morvane {
namespace {

std::function<void()> KeepingCursorAndColors(std::function<void()> action) {
  return [action = std::move(action)] {
    const CursorState cursor = CursorNow();
    const int foreground = CurrentForeground();
    const int background = CurrentBackground();
    action();
    SetColors(foreground, background);
    MoveCursor(cursor.row, cursor.column, cursor.visible ? 1 : 0, cursor.start_line, cursor.stop_line);
  };
}

}  // namespace

void ArmHotKeys() {
  TrapHotKey(1, KeepingCursorAndColors(HelpScreen));
  TrapHotKey(5, KeepingCursorAndColors([] {
               if (!CalculatorOpen()) RunCalculator(5, 30, 10, 9);
             }));
  TrapHotKey(6, KeepingCursorAndColors(CalendarPopUp));
  TrapHotKey(8, KeepingCursorAndColors(NotePad));
  TrapHotKey(3, ConfigureModemPort);
  for (const int key : {3, 5, 6, 8, 1}) EnableHotKey(key);
  SetFunctionKeyText(9, "*");
  SetFunctionKeyText(10, "@");
  SetFunctionKeyText(4, "~");
}

}  // namespace morvane
