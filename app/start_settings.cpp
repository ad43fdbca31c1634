// The check of the command line and the environment settings at start (see
// start_settings.h). Each setting's values are read by the code that uses
// them; this only asks it whether a value means something.
#include "app/start_settings.h"

#include <cstdio>
#include <string_view>

#include "app/label_sheet.h"
#include "platform/files/file_names.h"
#include "platform/printer/printer_text.h"
#include "platform/sound/speaker_choice.h"
#include "platform/terminal/mouse_setting.h"

namespace morvane {
namespace {

// The text as it can be shown on a terminal: control bytes and bytes of
// another code written \xNN, and cut after 40 characters.
std::string Shown(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 40)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  if (text.size() > 40) out += "...";
  return out;
}

struct Setting {
  const char* name;
  bool (*understood)(std::string_view value);
  const char* values;  // what it takes, for the message
};

constexpr Setting kSettings[] = {
    {"MORVANE_LABELS",
     [](std::string_view v) {
       const LabelSheet* sheet = nullptr;
       return LabelSheetNamed(v, sheet);
     },
     "continuous (the default), letter-30 or a4-21"},
    {"MORVANE_SOUND",
     [](std::string_view v) {
       SoundSetting s;
       return SoundSettingNamed(v, s);
     },
     "server (the default), bell or off"},
    {"MORVANE_MOUSE",
     [](std::string_view v) {
       MouseSetting s;
       return MouseSettingNamed(v, s);
     },
     "on or off (unset: on, except inside GNU screen)"},
    {"MORVANE_PRINTER_CHARSET",
     [](std::string_view v) {
       PrinterCharset c;
       return v.empty() || PrinterCharsetNamed(v, c);
     },
     "utf-8 (the default) or cp437"},
};

}  // namespace

std::vector<std::string> NotUnderstood(int argc, const char* const* argv, EnvironmentReader environment) {
  std::vector<std::string> lines;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (SameNameIgnoringCase(arg, "/B")) continue;
    lines.push_back("\"" + Shown(arg) +
                    "\" is not an option; the options are /B, -h (--help) and --version.");
  }
  for (const Setting& s : kSettings) {
    const char* value = environment(s.name);
    if (value == nullptr || s.understood(value)) continue;
    lines.push_back(std::string(s.name) + "=" + Shown(value) + " is not understood; it takes " + s.values +
                    ", in any case.");
  }
  return lines;
}

}  // namespace morvane
