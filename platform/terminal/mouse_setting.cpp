// The MORVANE_MOUSE setting and the detection of GNU screen (see
// mouse_setting.h).
#include "platform/terminal/mouse_setting.h"

#include <cstdlib>

#include "platform/text/ascii_case.h"

namespace morvane {
namespace {

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

bool MouseSettingNamed(std::string_view value, MouseSetting& setting) {
  if (value.empty()) {
    setting = MouseSetting::kAuto;
  } else if (SameIgnoringAsciiCase(value, "on")) {
    setting = MouseSetting::kOn;
  } else if (SameIgnoringAsciiCase(value, "off")) {
    setting = MouseSetting::kOff;
  } else {
    return false;
  }
  return true;
}

bool MouseWanted(MouseSetting setting, const char* sty, const char* term, const char* tmux) {
  switch (setting) {
    case MouseSetting::kOn: return true;
    case MouseSetting::kOff: return false;
    case MouseSetting::kAuto: break;
  }
  if (Set(sty)) return false;
  // su - and the like clear STY but keep TERM; tmux's own "screen" terminal
  // names come with TMUX.
  const bool screen_term = Set(term) && std::string_view(term).starts_with("screen");
  return !(screen_term && !Set(tmux));
}

bool MouseWantedFromEnvironment() {
  MouseSetting setting = MouseSetting::kAuto;
  if (const char* value = std::getenv("MORVANE_MOUSE")) MouseSettingNamed(value, setting);
  return MouseWanted(setting, std::getenv("STY"), std::getenv("TERM"), std::getenv("TMUX"));
}

}  // namespace morvane
