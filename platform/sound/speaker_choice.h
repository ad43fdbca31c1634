// Which speaker the program sounds on, from the MORVANE_SOUND setting (in
// any case):
//   unset, "server" or "on"     the desktop's sound server, the terminal's
//                               bell where none answers
//   "bell"                      the terminal's bell for tones as well
//   "off"                       tones are silent; the bell still rings
// Any other value is refused at the program's start.
#pragma once

#include <memory>
#include <string_view>

#include "platform/sound/speaker.h"
#include "platform/terminal/terminal.h"

namespace morvane {

enum class SoundSetting { kServer, kBell, kOff };

// The setting a value names (empty: the sound server); false for a value
// that names none.
bool SoundSettingNamed(std::string_view value, SoundSetting& setting);
// The same for a variable's value (nullptr: unset); a value that names no
// setting counts as unset.
SoundSetting SoundSettingFrom(const char* value);

std::unique_ptr<Speaker> MakeSpeaker(SoundSetting setting, Terminal& terminal);

// MakeSpeaker(SoundSettingFrom(getenv("MORVANE_SOUND")), terminal).
std::unique_ptr<Speaker> SpeakerFromEnvironment(Terminal& terminal);

}  // namespace morvane
