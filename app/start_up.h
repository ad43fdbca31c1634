// Start-up of the program, run once: the colour set, the splash screen, the
// modem port line, the card database check, the "Press any Key." wait, the
// menu table and the hot keys. Then the main loop takes over.
#pragma once

#include <string>

#include "widgets/color_scheme.h"

namespace morvane {

// Fills the colour members of colors for a display code and the command
// line (as CommandLine gives it): the colour set for codes 3, 5, 6, 7, 8, 9
// and 11 without "/B", the monochrome set otherwise.
void ChooseColorScheme(ColorScheme& colors, int display_code, const std::string& command_line);

// Fills TheDesk().MenuText with the bar titles and drop-down items.
void FillMenuText();

// Start-up steps 1 to 11. Throws ProgramEnd (app/main_loop.h) with a message
// and a non-zero status when the card database cannot be used; the file is
// then left as it was.
void StartUp();

}  // namespace morvane
