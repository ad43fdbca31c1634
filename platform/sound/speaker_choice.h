// Which speaker the program sounds on, from the MORVANE_SOUND setting:
//   unset (or any other value)  the desktop's sound server, the terminal's
//                               bell where none answers
//   "bell"                      the terminal's bell for tones as well
//   "off"                       tones are silent; the bell still rings
#pragma once

#include <memory>

#include "platform/sound/speaker.h"
#include "platform/terminal/terminal.h"

namespace morvane {

enum class SoundSetting { kServer, kBell, kOff };

SoundSetting SoundSettingFrom(const char* value);  // nullptr: unset

std::unique_ptr<Speaker> MakeSpeaker(SoundSetting setting, Terminal& terminal);

// MakeSpeaker(SoundSettingFrom(getenv("MORVANE_SOUND")), terminal).
std::unique_ptr<Speaker> SpeakerFromEnvironment(Terminal& terminal);

}  // namespace morvane
