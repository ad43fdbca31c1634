/*
 * Feeds scripted terminal input to a KeyDecoder and checks the PC keys that come out. Text, Quiet
 * and the joining operator build one flat list of items. DecodeAll plays that list against a
 * made-up clock, calling Feed for input and Settle for quiet times, and turns the resulting events
 * into one string. Two tables of cases run through it, one for keys and Alt pairs, the other for
 * escape sequences, pastes and split reads. The remaining tests drive the decoder directly, to set
 * its constructor arguments or to look at it between calls.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace morvane {
namespace {

using R = RawInput;

// A quiet time of ms milliseconds between two reads (not an item itself).
constexpr char32_t kQuiet = 0x110000;
// The time travels inside the item's character value. 0x110000 is one past the last Unicode code
// point, so no real character can be taken for a quiet time: Quiet(10) holds 0x11000A, and
// DecodeAll subtracts the base to get 10 back.
std::vector<RawInput> Quiet(int ms) { return {R::Char(kQuiet + static_cast<char32_t>(ms))}; }

// Characters as the terminal library hands them over.
std::vector<RawInput> Text(std::u32string_view text) {
  std::vector<RawInput> items;
  for (char32_t c : text) items.push_back(R::Char(c));
  return items;
}

// Takes the left side by value, so a chain such as Text + Quiet + Text grows a temporary and
// leaves named operands unchanged.
std::vector<RawInput> operator+(std::vector<RawInput> a, const std::vector<RawInput>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The keys decoded from the input, as "c:N" for characters and "x:N" for
// extended keys (with "a" appended for the Alt flag). The items arrive
// together except where a quiet time parts them; at the end a long quiet
// time settles whatever is left.
std::string DecodeAll(const std::vector<RawInput>& input) {
  // A new decoder for each call, so an unfinished sequence or an open paste in one case cannot
  // leak into the next.
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  std::int64_t now = 1000;
  for (const RawInput& item : input) {
    // Items from R::Key have to keep ch below the marker as well, or they would be counted as time
    // instead of being fed.
    if (item.ch >= kQuiet) {
      now += item.ch - kQuiet;
      // Settling before the next Feed lets the decoder act on the time that has passed. After a
      // lone ESC, Quiet(10) still leaves room for "[A" to make it the Up key, while Quiet(30)
      // turns it into Escape and "[A" is typed.
      decoder.Settle(now, keys);
    } else {
      decoder.Feed(item, now, keys);
    }
  }
  // Ten seconds is far beyond the longest quiet time in the tables (150 ms), so a trailing ESC, as
  // in the lone Escape case, still shows up in the result.
  decoder.Settle(now + 10000, keys);
  std::string out;
  for (const KeyEvent& k : keys) {
    if (!out.empty()) out += ' ';
    // The first field that is set decides the form: unicode, then ch, then scan. A key with a ch
    // is therefore printed without its scan code, and "x:0" would mean an event with all three
    // empty.
    if (k.unicode != 0) out += "u:" + std::to_string(static_cast<std::uint32_t>(k.unicode));
    else
      out += (k.ch != 0 ? "c:" + std::to_string(k.ch) : "x:" + std::to_string(k.scan));
    if (k.alt) out += 'a';
  }
  return out;
}

// The keys that typing text gives.
std::string Typed(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!out.empty()) out += ' ';
    // The cast keeps bytes above 127 positive where char is signed, matching the numbers DecodeAll
    // prints.
    out += "c:" + std::to_string(static_cast<unsigned char>(c));
  }
  return out;
}

// One row for either table; what is only printed when the comparison fails.
struct Case {
  const char* what;
  std::vector<RawInput> input;
  std::string keys;
};

class KeyDecoding : public ::testing::TestWithParam<Case> {};

// Compares the whole string, so a missing, extra or reordered key fails, and so does a wrong Alt
// flag.
TEST_P(KeyDecoding, GivesThePcKey) {
  EXPECT_EQ(DecodeAll(GetParam().input), GetParam().keys) << GetParam().what;
}

// No row holds a quiet time, so all its items arrive at the same moment. That is why ESC and 'q'
// become one Alt key, "x:16a", whereas ESC and '.' stay two, "c:27 c:46". Characters outside code
// page 437 appear as "u:" with their code point, such as 8364 for U+20AC. Char(0) gives no key at
// all, so three items yield only "c:9 c:3".
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoding,
    ::testing::Values(
        Case{"printable ASCII", {R::Char(U'a'), R::Char(U'Z'), R::Char(U'~')}, "c:97 c:90 c:126"},
        Case{"accented letters in code page 437", {R::Char(U'\u00E9'), R::Char(U'\u00C7')}, "c:130 c:128"},
        Case{"graphics typed as Unicode", {R::Char(U'\u2591'), R::Char(U'\u00A0')}, "c:176 c:255"},
        Case{"beyond code page 437 typed as itself", {R::Char(U'\u20AC'), R::Char(U'\u0142'), R::Char(U'\u738B')},
             "u:8364 u:322 u:29579"},
        Case{"a look-alike in code page 437 is not the character", {R::Char(U'\u03B2')}, "u:946"},
        Case{"a glyph of a control code is typed, not a control key", {R::Char(U'\u263A')}, "u:9786"},
        Case{"no printable character: dropped",
             {R::Char(U'\uFFFD'), R::Char(U'\uE000'), R::Char(U'\uFFFF'), R::Char(U'\u0085'), R::Char(U'x')},
             "c:120"},
        Case{"Enter as CR or LF", {R::Char(13), R::Char(10), R::Key(NamedKey::Enter)}, "c:13 c:13 c:13"},
        Case{"Backspace as 8, 127 and the key",
             {R::Char(8), R::Char(127), R::Key(NamedKey::Backspace)},
             "c:8 c:8 c:8"},
        Case{"Tab and Ctrl letters", {R::Char(9), R::Char(3), R::Char(0)}, "c:9 c:3"},
        Case{"Shift+Tab", {R::Key(NamedKey::BackTab)}, "x:15"}, Case{"lone Escape", {R::Char(27)}, "c:27"},
        Case{"Escape Escape", {R::Char(27), R::Char(27)}, "c:27 c:27"},
        Case{"Escape then a cursor key", {R::Char(27), R::Key(NamedKey::Up)}, "c:27 x:72"},
        Case{"function keys",
             {R::Key(NamedKey::F1), R::Key(NamedKey::F5), R::Key(NamedKey::F10)},
             "x:59 x:63 x:68"},
        Case{"cursor block",
             {R::Key(NamedKey::Home), R::Key(NamedKey::Up), R::Key(NamedKey::PgUp), R::Key(NamedKey::Left),
              R::Key(NamedKey::Right), R::Key(NamedKey::End), R::Key(NamedKey::Down), R::Key(NamedKey::PgDn),
              R::Key(NamedKey::Ins), R::Key(NamedKey::Del)},
             "x:71 x:72 x:73 x:75 x:77 x:79 x:80 x:81 x:82 x:83"},
        Case{"Ctrl cursor keys",
             {R::Key(NamedKey::CtrlLeft), R::Key(NamedKey::CtrlRight), R::Key(NamedKey::CtrlHome),
              R::Key(NamedKey::CtrlEnd), R::Key(NamedKey::CtrlPgUp), R::Key(NamedKey::CtrlPgDn)},
             "x:115 x:116 x:119 x:117 x:132 x:118"},
        Case{"Alt letters by keyboard row",
             {R::Char(27), R::Char(U'q'), R::Char(27), R::Char(U'p'), R::Char(27), R::Char(U'a'), R::Char(27),
              R::Char(U'l'), R::Char(27), R::Char(U'z'), R::Char(27), R::Char(U'm')},
             "x:16a x:25a x:30a x:38a x:44a x:50a"},
        Case{"Alt with Shift is the same key",
             {R::Char(27), R::Char(U'C'), R::Char(27), R::Char(U'r')},
             "x:46a x:19a"},
        Case{"Alt digits",
             {R::Char(27), R::Char(U'1'), R::Char(27), R::Char(U'9'), R::Char(27), R::Char(U'0')},
             "x:120a x:128a x:129a"},
        // Keys typed ahead arrive in one read: ESC and a character that makes
        // no Alt key is Escape and then that character's key.
        Case{"Escape and punctuation", {R::Char(27), R::Char(U'.'), R::Char(U'b')}, "c:27 c:46 c:98"},
        Case{"Escape and Enter typed ahead",
             {R::Char(U'a'), R::Char(27), R::Char(13), R::Char(U'b'), R::Char(27), R::Char(10)},
             "c:97 c:27 c:13 c:98 c:27 c:13"},
        Case{"Escape and Tab, Backspace, a Ctrl letter",
             {R::Char(27), R::Char(9), R::Char(27), R::Char(127), R::Char(27), R::Char(14)},
             "c:27 c:9 c:27 c:8 c:27 c:14"},
        Case{"Escape and a code page 437 letter", {R::Char(27), R::Char(U'\u00E9')}, "c:27 c:130"},
        Case{"Escape, Escape and Enter", {R::Char(27), R::Char(27), R::Char(13)}, "c:27 c:27 c:13"}));

// Where Alt digits are no keys, ESC and a digit is Escape and that digit;
// Alt letters stay.
TEST(KeyDecoderAltDigits, AreEscapeAndTheDigitWhereTheyAreNoKeys) {
  // The first argument is the escape delay, here none; the second switches the Alt digits off.
  KeyDecoder decoder(0, false);
  std::vector<KeyEvent> keys;
  // The literal is cut after each \x1b because a hex escape swallows every hex digit that follows:
  // '1', 'c' and '0' would otherwise become part of the escape.
  for (char32_t c : std::u32string_view(U"\x1b"
                                        U"1\x1b"
                                        U"c\x1b"
                                        U"0"))
    decoder.Feed(R::Char(c), 100, keys);
  decoder.Settle(200, keys);
  // Three ESC pairs give five keys: two for ESC 1, one for Alt+C and two for ESC 0. The assertion
  // stops the test before the indexing below could run past the end.
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].ch, 27);
  EXPECT_EQ(keys[1].ch, '1');
  EXPECT_TRUE(keys[2].alt);
  EXPECT_EQ(keys[2].scan, 46);  // Alt+C
  EXPECT_EQ(keys[3].ch, 27);
  EXPECT_EQ(keys[4].ch, '0');
}

// Escape sequences that arrive as characters (the terminal library knows
// only the keys of the terminal's description): each is read to its end
// and gives a PC key or nothing, never typed text.
class SequenceDecoding : public ::testing::TestWithParam<Case> {};

// Many rows end in a plain 'x', expected as "c:120". It proves that the decoder stopped at the
// right character: reading too far would lose the 'x', and stopping early would type the rest of
// the sequence.
TEST_P(SequenceDecoding, GivesThePcKeyOrNothing) {
  EXPECT_EQ(DecodeAll(GetParam().input), GetParam().keys) << GetParam().what;
}

// In these sequences the modifier number is 1 plus the sum of Shift 1, Alt 2 and Ctrl 4. So "1;5D"
// is Ctrl+Left (115), and "99;5u" is Ctrl with 'c', which gives 3. In "49:33;2u" the second code
// is the shifted character, so the key is '!' (33). In a paste, CR LF counts as one Enter. A quiet
// time of 10 ms leaves a begun sequence open, while 30 ms gives it up, and only the text after it
// is typed.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SequenceDecoding,
    ::testing::Values(
        // Bracketed paste.
        Case{"a paste is typed without its markers", Text(U"\x1b[200~pasted\x1b[201~"), Typed("pasted")},
        Case{"pasted line breaks are Enter, other controls dropped",
             Text(U"\x1b[200~a\r\nb\rc\nd\te\x01"
                  U"f\x1b[201~"),
             Typed("a\rb\rc\rdef")},
        Case{"keys and sequences inside a paste are dropped",
             Text(U"\x1b[200~x\x1b[Ay") + std::vector{R::Key(NamedKey::Up)} + Text(U"\x1b\x1b[201~z"),
             Typed("xyz")},
        Case{"after a paste, keys are keys again", Text(U"\x1b[200~\x1b[201~\t\x1b"), "c:9 c:27"},
        Case{"a paste over several reads",
             Text(U"\x1b[200~pas") + Quiet(10) + Text(U"ted\x1b[2") + Quiet(10) + Text(U"01~\x1b"),
             Typed("pasted") + " c:27"},
        // Sequences that are no PC key.
        Case{"an unknown editing key", Text(U"\x1b[99~x"), "c:120"},
        Case{"Ctrl+Alt+F1", Text(U"\x1b[1;7Px"), "c:120"},
        Case{"a keypad key reported as CSI u", Text(U"\x1b[57399ux"), "c:120"},
        Case{"focus in and out", Text(U"a\x1b[Ib\x1b[Oc"), Typed("abc")},
        Case{"SS3 with a byte that is no key", Text(U"\x1bOZx"), "c:120"},
        Case{"OSC ended by BEL", Text(U"\x1b]0;a title\x07x"), "c:120"},
        Case{"OSC ended by ST", Text(U"\x1b]52;c;QUJD\x1b\\x"), "c:120"},
        Case{"DCS, APC and PM strings", Text(U"\x1bP1$r0m\x1b\\\x1b_G;ok\x1b\\\x1b^pm\x1b\\x"), "c:120"},
        Case{"Shift+F1 on the Linux console and F11, F12", Text(U"\x1b[25~\x1b[23~\x1b[24~x"), "c:120"},
        Case{"terminal replies", Text(U"\x1b[?62;22c\x1b[24;80R\x1b[?1u\x1b[1 qx"), "c:120"},
        Case{"an overlong sequence", Text(U"\x1b[" + std::u32string(100, U'1') + U"~x"), "c:120"},
        Case{"an old-style mouse report the library left", Text(U"\x1b[M !!x"), "c:120"},
        Case{"a C1 control alone",
             Text(U"\u009b"
                  U"x\u009d"
                  U"y"),
             "c:120 c:121"},
        // Sequences that are PC keys.
        Case{"cursor keys, both forms", Text(U"\x1b[A\x1b[B\x1bOC\x1bOD\x1b[H\x1b[F\x1bOH\x1bOF"),
             "x:72 x:80 x:77 x:75 x:71 x:79 x:71 x:79"},
        Case{"editing keys", Text(U"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~"),
             "x:71 x:82 x:83 x:79 x:73 x:81 x:71 x:79"},
        Case{"F1-F10 in both forms",
             Text(U"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"
                  U"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[P"),
             "x:59 x:60 x:61 x:62 x:59 x:60 x:61 x:62 x:63 x:64 x:65 x:66 x:67 x:68 x:59"},
        Case{"the Linux console's F1-F5", Text(U"\x1b[[A\x1b[[E\x1b[[Zx"), "x:59 x:63 c:120"},
        Case{"Ctrl cursor keys and Shift",
             Text(U"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[5;5~"
                  U"\x1b[6;5~\x1b[1;2A\x1b[Z"),
             "x:115 x:116 x:119 x:117 x:132 x:118 x:72 x:15"},
        Case{"Alt and Ctrl+Alt cursor keys have no PC key", Text(U"\x1b[1;3D\x1b[1;7Cx"), "c:120"},
        Case{"the keypad in application mode", Text(U"\x1bOp\x1bOy\x1bOn\x1bOk\x1bOM"),
             "c:48 c:57 c:46 c:43 c:13"},
        // CSI u key reports (and xterm's CSI 27 ; modifiers ; code ~).
        Case{"Ctrl letters", Text(U"\x1b[99;5u\x1b[65;5u\x1b[27;5;99~"), "c:3 c:1 c:3"},
        Case{"Alt letters and digits", Text(U"\x1b[99;3u\x1b[114;4u\x1b[49;3u"), "x:46a x:19a x:120a"},
        Case{"Enter, Escape, Tab, Shift+Tab, Backspace",
             Text(U"\x1b[13u\x1b[27u\x1b[9u\x1b[9;2u\x1b[127u\x1b[13;2u"), "c:13 c:27 c:9 x:15 c:8 c:13"},
        Case{"printable keys, shifted", Text(U"\x1b[97u\x1b[97;2u\x1b[49:33;2u"), "c:97 c:65 c:33"},
        Case{"keys without a PC meaning", Text(U"\x1b[97;7u\x1b[97;9u\x1b[13;5u\x1b[57376ux"), "c:120"},
        Case{"a key release", Text(U"\x1b[99;5:3ux"), "c:120"},
        // Reads that end inside a sequence.
        Case{"a sequence split over two reads",
             Text(U"\x1b[1;") + Quiet(10) + Text(U"5Dx") + Text(U"\x1b[9") + Quiet(10) + Text(U"9~y"),
             "x:115 c:120 c:121"},
        Case{"ESC in one read, the rest in the next", Text(U"\x1b") + Quiet(10) + Text(U"[A"), "x:72"},
        Case{"an unfinished sequence gives nothing", Text(U"\x1b[20") + Quiet(30) + Text(U"x"), "c:120"},
        Case{"an unfinished string gives nothing", Text(U"\x1b]0;ti") + Quiet(150) + Text(U"x"), "c:120"},
        Case{"a sequence cut short by Enter", Text(U"\x1b[1\r"), "c:13"},
        Case{"ESC alone after a quiet time is Escape", Text(U"\x1b") + Quiet(30) + Text(U"[A"),
             "c:27 c:91 c:65"},
        Case{"Alt+Shift+O and Alt+Shift+P alone, Alt+[ alone",
             Text(U"\x1bO") + Quiet(30) + Text(U"\x1bP") + Quiet(30) + Text(U"\x1b[") + Quiet(30),
             "x:24a x:25a"}));

// A lone ESC is Escape once the escape delay has passed without more, and
// not before; a reader that has waited that delay itself gets it at once.
TEST(KeyDecoderTiming, LoneEscapeWaitsTheEscapeDelay) {
  std::vector<KeyEvent> keys;
  KeyDecoder decoder;
  decoder.Feed(R::Char(27), 100, keys);
  // The deadline is a point on the caller's clock, not a duration: the time of the Feed plus the
  // delay.
  EXPECT_EQ(decoder.Deadline(), 100 + KeyDecoder::kEscapeDelayMs);
  // One millisecond short must give nothing, and the call below at exactly the deadline must give
  // the key, which pins the bound as inclusive.
  decoder.Settle(100 + KeyDecoder::kEscapeDelayMs - 1, keys);
  EXPECT_TRUE(keys.empty());
  decoder.Settle(100 + KeyDecoder::kEscapeDelayMs, keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].ch, 27);
  // -1 says that nothing is pending, so there is no time to wait for.
  EXPECT_EQ(decoder.Deadline(), -1);

  // The decoder appends to the vector, so the Escape from the first half has to go before the keys
  // are counted again.
  keys.clear();
  // With a delay of zero, Settle at the very time of the Feed already releases the Escape. Feed
  // alone does not, so the 'c' fed at 100 still joins the first ESC as Alt+C (scan 46).
  KeyDecoder waited(0);
  waited.Feed(R::Char(27), 100, keys);
  waited.Feed(R::Char(U'c'), 100, keys);  // what came with it is still Alt
  waited.Feed(R::Char(27), 200, keys);
  waited.Settle(200, keys);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_TRUE(keys[0].alt);
  EXPECT_EQ(keys[0].scan, 46);
  EXPECT_EQ(keys[1].ch, 27);
}

}  // namespace
}  // namespace morvane
