// The check at start: every argument other than /B and every setting whose
// value names nothing gets one line naming it and what it takes; values
// are taken in any case; user text in a line is shown, never sent.
#include "app/start_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace morvane {
namespace {

// The table stands at namespace scope because FromTable goes to the check as a plain function
// pointer and so cannot carry state of its own. Check replaces it whole, so no setting is left
// over from an earlier call.
std::map<std::string, std::string> g_environment;

// Answers as getenv does: nullptr for a name not in the table, an empty string for one set to
// nothing. The pointer reaches into the table and holds only until the next Check.
const char* FromTable(const char* name) {
  const auto it = g_environment.find(name);
  return it == g_environment.end() ? nullptr : it->second.c_str();
}

// Puts a program name in front as argv[0], so callers list the user's arguments alone; that name
// must never earn a line itself.
std::vector<std::string> Check(std::vector<const char*> args, std::map<std::string, std::string> env) {
  g_environment = std::move(env);
  args.insert(args.begin(), "morvane");
  return NotUnderstood(static_cast<int>(args.size()), args.data(), FromTable);
}

TEST(StartSettings, UnderstoodInAnyCase) {
  EXPECT_TRUE(Check({}, {}).empty());
  EXPECT_TRUE(Check({"/B"}, {}).empty());
  EXPECT_TRUE(Check({"/b"}, {{"MORVANE_LABELS", "A4-21"},
                             {"MORVANE_SOUND", "Bell"},
                             {"MORVANE_MOUSE", "OFF"},
                             {"MORVANE_PRINTER_CHARSET", "Cp437"},
                             {"MORVANE_PRINTER", "|lp -d desk"},
                             {"MORVANE_COM1", "/dev/ttyUSB0"}})
                  .empty());
  // A setting that is present but empty counts as not set and gets no line.
  EXPECT_TRUE(Check({}, {{"MORVANE_LABELS", ""}, {"MORVANE_SOUND", ""}, {"MORVANE_MOUSE", ""}}).empty());
}

TEST(StartSettings, EachThingNotUnderstoodGetsOneLine) {
  // Arguments come first, in the order typed, then the settings; the /B between the two bad
  // arguments leaves no gap.
  const std::vector<std::string> lines =
      Check({"-x", "/B", "--helpme"}, {{"MORVANE_LABELS", "a4"},
                                       {"MORVANE_SOUND", "loud"},
                                       {"MORVANE_MOUSE", "yes"},
                                       {"MORVANE_PRINTER_CHARSET", "latin1"}});
  const std::vector<std::string> expected = {
      "\"-x\" is not an option; the options are /B, -h (--help) and --version.",
      "\"--helpme\" is not an option; the options are /B, -h (--help) and --version.",
      "MORVANE_LABELS=a4 is not understood; it takes continuous (the default), letter-30 or a4-21, in any "
      "case.",
      "MORVANE_SOUND=loud is not understood; it takes server (the default), bell or off, in any case.",
      "MORVANE_MOUSE=yes is not understood; it takes on or off (unset: on, except inside GNU screen), in any "
      "case.",
      "MORVANE_PRINTER_CHARSET=latin1 is not understood; it takes utf-8 (the default) or cp437, in any case.",
  };
  EXPECT_EQ(lines, expected);
}

TEST(StartSettings, ControlBytesInAValueAreShownEscaped) {
  const std::vector<std::string> lines = Check({"\x1b[2J"}, {{"MORVANE_SOUND", "\x1b]0;x\x07\xff"}});
  ASSERT_EQ(lines.size(), 2u);
  // Searching backwards from position 0 can match only there, which makes this a test of how the
  // line starts.
  EXPECT_EQ(lines[0].rfind("\"\\x1B[2J\" is not an option", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("MORVANE_SOUND=\\x1B]0;x\\x07\\xFF is not understood", 0), 0u) << lines[1];
  // Without the cast, a byte above 127 would compare as negative where char is signed.
  for (const std::string& line : lines)
    for (const char c : line) EXPECT_GE(static_cast<unsigned char>(c), 32) << line;
}

}  // namespace
}  // namespace morvane
