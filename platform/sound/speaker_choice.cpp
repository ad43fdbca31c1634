// The MORVANE_SOUND setting and the speaker it picks (see speaker_choice.h).
#include "platform/sound/speaker_choice.h"

#include <cstdlib>
#include <string_view>

#include "platform/sound/sound_server_speaker.h"
#include "platform/sound/terminal_speaker.h"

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

SoundSetting SoundSettingFrom(const char* value) {
  const std::string_view v = value ? value : "";
  if (v == "off") return SoundSetting::kOff;
  if (v == "bell") return SoundSetting::kBell;
  return SoundSetting::kServer;
}

std::unique_ptr<Speaker> MakeSpeaker(SoundSetting setting, Terminal& terminal) {
  switch (setting) {
    case SoundSetting::kOff: return std::make_unique<BellOnlySpeaker>(terminal);
    case SoundSetting::kBell: return std::make_unique<TerminalSpeaker>(terminal);
    case SoundSetting::kServer: break;
  }
  return std::make_unique<SoundServerSpeaker>(terminal);
}

std::unique_ptr<Speaker> SpeakerFromEnvironment(Terminal& terminal) {
  return MakeSpeaker(SoundSettingFrom(std::getenv("MORVANE_SOUND")), terminal);
}

}  // namespace morvane
