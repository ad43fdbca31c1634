// The MORVANE_MOUSE setting: whether the terminal is asked for mouse
// reports. GNU screen, while a program inside it has mouse reports on,
// holds back a lone Escape until the next key comes and sends the two
// together (an Alt key to the program, the Escape lost); so inside screen
// the mouse stays off unless the setting asks for it, and the setting turns
// it off for any other terminal that misbehaves.
#pragma once

#include <string_view>

namespace morvane {

enum class MouseSetting {
  kAuto,  // unset or empty: on, except inside GNU screen
  kOn,
  kOff,
};

// "on" or "off" in any case, or empty (kAuto). False for anything else.
bool MouseSettingNamed(std::string_view value, MouseSetting& setting);

// Whether to ask for mouse reports, given the setting and the environment
// the program runs in: STY (set by GNU screen in its windows), TERM and
// TMUX (set by tmux, whose terminal names may also begin with "screen").
// Null pointers stand for unset variables.
bool MouseWanted(MouseSetting setting, const char* sty, const char* term, const char* tmux);

// The same, read from MORVANE_MOUSE and the environment (an unknown value
// counts as unset; the program's start refuses it before this is asked).
bool MouseWantedFromEnvironment();

}  // namespace morvane
