// The MORVANE_SOUND setting and the speaker it picks (see speaker_choice.h).
#include "platform/sound/speaker_choice.h"

#include <cstdlib>
#include <string_view>

#include "platform/sound/sound_server_speaker.h"
#include "platform/sound/terminal_speaker.h"
#include "platform/text/ascii_case.h"

namespace morvane {
namespace {

// Tones silenced; the bell is the terminal's.
class BellOnlySpeaker : public Speaker {
 public:
  explicit BellOnlySpeaker(Terminal& terminal) : terminal_(terminal) {}
  void Bell() override { terminal_.Bell(); }
  void Tone(int) override {}
  void Silence() override {}

 private:
  Terminal& terminal_;
};

}  // namespace

// Writes the setting only on a match; when it returns false the caller's value stays as it was.
bool SoundSettingNamed(std::string_view value, SoundSetting& setting) {
  if (value.empty() || SameIgnoringAsciiCase(value, "server") || SameIgnoringAsciiCase(value, "on")) {
    setting = SoundSetting::kServer;
  } else if (SameIgnoringAsciiCase(value, "bell")) {
    setting = SoundSetting::kBell;
  } else if (SameIgnoringAsciiCase(value, "off")) {
    setting = SoundSetting::kOff;
  } else {
    return false;
  }
  return true;
}

SoundSetting SoundSettingFrom(const char* value) {
  SoundSetting setting = SoundSetting::kServer;
  // The null test comes first because building a string_view from a null pointer is undefined. An
  // unknown value such as "loud" makes the call return false and ends as kServer.
  if (value != nullptr && !SoundSettingNamed(value, setting)) setting = SoundSetting::kServer;
  return setting;
}

std::unique_ptr<Speaker> MakeSpeaker(SoundSetting setting, Terminal& terminal) {
  switch (setting) {
    case SoundSetting::kOff: return std::make_unique<BellOnlySpeaker>(terminal);
    case SoundSetting::kBell: return std::make_unique<TerminalSpeaker>(terminal);
    // Leaves the switch for the return after it, so a value outside the enumerators also gets a
    // speaker instead of running off the function's end.
    case SoundSetting::kServer: break;
  }
  return std::make_unique<SoundServerSpeaker>(terminal);
}

std::unique_ptr<Speaker> SpeakerFromEnvironment(Terminal& terminal) {
  // An unset variable arrives as nullptr, an empty one as "", and both pick the sound server.
  return MakeSpeaker(SoundSettingFrom(std::getenv("MORVANE_SOUND")), terminal);
}

}  // namespace morvane
