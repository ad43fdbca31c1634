// MORVANE_MOUSE and the terminal it runs in: whether mouse reports are
// asked for (off inside GNU screen unless asked for, where they would hold
// back every Escape).
#include "platform/terminal/mouse_setting.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(MouseSetting, ValuesAreOnOrOffInAnyCaseOrEmpty) {
  const struct {
    const char* value;
    bool understood;
    MouseSetting setting;
  } cases[] = {{"", true, MouseSetting::kAuto},    {"on", true, MouseSetting::kOn},
               {"ON", true, MouseSetting::kOn},    {"Off", true, MouseSetting::kOff},
               {"no", false, MouseSetting::kAuto}, {"off ", false, MouseSetting::kAuto}};
  for (const auto& c : cases) {
    MouseSetting setting = MouseSetting::kAuto;
    EXPECT_EQ(MouseSettingNamed(c.value, setting), c.understood) << c.value;
    if (c.understood) {
      EXPECT_EQ(setting, c.setting) << c.value;
    }
  }
}

TEST(MouseSetting, OffInsideGnuScreenUnlessAskedFor) {
  const struct {
    MouseSetting setting;
    const char *sty, *term, *tmux;
    bool wanted;
  } cases[] = {
      {MouseSetting::kAuto, nullptr, "xterm-256color", nullptr, true},
      {MouseSetting::kAuto, nullptr, "tmux-256color", "/tmp/tmux-0/default,1,0", true},
      // tmux that calls its terminal "screen".
      {MouseSetting::kAuto, nullptr, "screen-256color", "/tmp/tmux-0/default,1,0", true},
      // GNU screen: by its STY, or by TERM where su - has cleared STY.
      {MouseSetting::kAuto, "1234.pts-0.host", "screen.xterm-256color", nullptr, false},
      {MouseSetting::kAuto, nullptr, "screen", nullptr, false},
      {MouseSetting::kAuto, "1234.pts-0.host", "xterm", nullptr, false},
      {MouseSetting::kAuto, "", "xterm", nullptr, true},
      {MouseSetting::kOn, "1234.pts-0.host", "screen", nullptr, true},
      {MouseSetting::kOff, nullptr, "xterm-256color", nullptr, false},
      {MouseSetting::kAuto, nullptr, nullptr, nullptr, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MouseWanted(c.setting, c.sty, c.term, c.tmux), c.wanted)
        << (c.sty ? c.sty : "-") << " " << (c.term ? c.term : "-") << " " << (c.tmux ? c.tmux : "-");
  }
}

}  // namespace
}  // namespace morvane
