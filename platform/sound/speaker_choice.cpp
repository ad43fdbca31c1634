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

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool SoundSettingNamed(std::string_view value, SoundSetting& setting) {
  if (value.empty() || SameIgnoringCase(value, "server") || SameIgnoringCase(value, "on")) {
    setting = SoundSetting::kServer;
  } else if (SameIgnoringCase(value, "bell")) {
    setting = SoundSetting::kBell;
  } else if (SameIgnoringCase(value, "off")) {
    setting = SoundSetting::kOff;
  } else {
    return false;
  }
  return true;
}

SoundSetting SoundSettingFrom(const char* value) {
  SoundSetting setting = SoundSetting::kServer;
  if (value != nullptr && !SoundSettingNamed(value, setting)) setting = SoundSetting::kServer;
  return setting;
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
