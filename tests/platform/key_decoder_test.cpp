#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

using R = RawInput;

// The keys decoded from one burst, as "c:N" for characters and "x:N" for
// extended keys (with "a" appended for the Alt flag).
std::string DecodeAll(const std::vector<RawInput>& input) {
  std::string out;
  std::span<const RawInput> rest(input);
  while (!rest.empty()) {
    KeyEvent k;
    bool produced = false;
    const std::size_t used = DecodeKey(rest, k, produced);
    if (used == 0) return out + "<stuck>";
    rest = rest.subspan(used);
    if (!produced) continue;
    if (!out.empty()) out += ' ';
    out += (k.ch != 0 ? "c:" + std::to_string(k.ch) : "x:" + std::to_string(k.scan));
    if (k.alt) out += 'a';
  }
  return out;
}

struct Case {
  const char* what;
  std::vector<RawInput> input;
  const char* keys;
};

class KeyDecoding : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoding, GivesThePcKey) {
  EXPECT_EQ(DecodeAll(GetParam().input), GetParam().keys) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoding,
    ::testing::Values(
        Case{"printable ASCII", {R::Char(U'a'), R::Char(U'Z'), R::Char(U'~')}, "c:97 c:90 c:126"},
        Case{"accented letters in code page 437", {R::Char(U'\u00E9'), R::Char(U'\u00C7')},
             "c:130 c:128"},
        Case{"graphics typed as Unicode", {R::Char(U'\u2591'), R::Char(U'\u00A0')}, "c:176 c:255"},
        Case{"no code page 437 form is dropped", {R::Char(U'\u20AC'), R::Char(U'x')}, "c:120"},
        Case{"a glyph of a control code is not a control key", {R::Char(U'\u263A')}, ""},
        Case{"Enter as CR or LF", {R::Char(13), R::Char(10), R::Key(NamedKey::Enter)},
             "c:13 c:13 c:13"},
        Case{"Backspace as 8, 127 and the key",
             {R::Char(8), R::Char(127), R::Key(NamedKey::Backspace)}, "c:8 c:8 c:8"},
        Case{"Tab and Ctrl letters", {R::Char(9), R::Char(3), R::Char(0)}, "c:9 c:3"},
        Case{"Shift+Tab", {R::Key(NamedKey::BackTab)}, "x:15"},
        Case{"lone Escape", {R::Char(27)}, "c:27"},
        Case{"Escape Escape", {R::Char(27), R::Char(27)}, "c:27 c:27"},
        Case{"Escape then a cursor key", {R::Char(27), R::Key(NamedKey::Up)}, "c:27 x:72"},
        Case{"function keys", {R::Key(NamedKey::F1), R::Key(NamedKey::F5), R::Key(NamedKey::F10)},
             "x:59 x:63 x:68"},
        Case{"cursor block",
             {R::Key(NamedKey::Home), R::Key(NamedKey::Up), R::Key(NamedKey::PgUp),
              R::Key(NamedKey::Left), R::Key(NamedKey::Right), R::Key(NamedKey::End),
              R::Key(NamedKey::Down), R::Key(NamedKey::PgDn), R::Key(NamedKey::Ins),
              R::Key(NamedKey::Del)},
             "x:71 x:72 x:73 x:75 x:77 x:79 x:80 x:81 x:82 x:83"},
        Case{"Ctrl cursor keys",
             {R::Key(NamedKey::CtrlLeft), R::Key(NamedKey::CtrlRight), R::Key(NamedKey::CtrlHome),
              R::Key(NamedKey::CtrlEnd), R::Key(NamedKey::CtrlPgUp), R::Key(NamedKey::CtrlPgDn)},
             "x:115 x:116 x:119 x:117 x:132 x:118"},
        Case{"Alt letters by keyboard row",
             {R::Char(27), R::Char(U'q'), R::Char(27), R::Char(U'p'), R::Char(27), R::Char(U'a'),
              R::Char(27), R::Char(U'l'), R::Char(27), R::Char(U'z'), R::Char(27), R::Char(U'm')},
             "x:16a x:25a x:30a x:38a x:44a x:50a"},
        Case{"Alt with Shift is the same key", {R::Char(27), R::Char(U'C'), R::Char(27), R::Char(U'r')},
             "x:46a x:19a"},
        Case{"Alt digits", {R::Char(27), R::Char(U'1'), R::Char(27), R::Char(U'9'), R::Char(27),
                            R::Char(U'0')},
             "x:120a x:128a x:129a"},
        Case{"Alt punctuation has no key", {R::Char(27), R::Char(U'.'), R::Char(U'b')}, "c:98"}));

}  // namespace
}  // namespace morvane
