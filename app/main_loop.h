// The spine of the program: the main-loop pass (desktop, card count, menu),
// the dispatch of the chosen action, the end question, and the error trap
// that abandons a failing step and goes on with the next.
#pragma once

#include <string>

namespace morvane {

// Thrown to end the program: by the end question (status 0) and by a
// start-up that cannot go on (non-zero, with a message for the user).
struct ProgramEnd {
  int status = 0;
  std::string message;
};

// Steps 1 to 8 of a pass: the desktop fill, the record count into
// TheDesk().RecordCount, the starting title and item, the mouse pointer and
// the frame.
void DrawDesktop();

// One main-loop pass: DrawDesktop, the menu, the dispatch.
void MainLoopPass();

// Runs the action chosen in the menu (TheDesk().MenuKey, SelectedMenu,
// SelectedItem).
void Dispatch();

// The end question; returns when the answer is not "Y", otherwise says
// goodbye and throws ProgramEnd{0}.
void EndProgram();

// Main-loop passes for as long as the program lives; a ReturnToMainLoop
// starts a new pass. Leaves only by ProgramEnd.
[[noreturn]] void RunMainLoop();

}  // namespace morvane
