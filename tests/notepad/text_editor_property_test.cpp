// Random key sequences (fixed seeds) on a full-size note with word wrap at
// 60: the editor never crashes, never loses text beyond what the keys
// deleted, keeps lines inside the margin and LastLine right, keeps the
// cursor inside the window, and the window always shows the text.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/direct_video.h"
#include "notepad/text_editor.h"
#include "tests/support/headless_console.h"

namespace morvane {
namespace {

// Runs the text editor through long random sessions and checks its state, its text and the
// simulated screen after each key. NextKey draws a key together with a budget of characters it may
// remove or add, Call passes the key to TextEditor, and EditSize measures what really changed
// between the Signature before and after. CheckInvariants then rebuilds the expected window from
// lines and st. These steps share the fixture's members, and after_ctrl_p carries over from one
// NextKey to the next, so keys must be played in the order they are drawn.
constexpr int kLastIndex = 200;
constexpr int kWrap = 60;

// The text's characters other than blanks and paragraph marks, in order.
std::string Signature(const std::vector<std::string>& lines) {
  std::string out;
  // Blanks and marks are left out because a re-wrap may move, add or drop them; element 0 is
  // skipped because text lines count from 1.
  for (std::size_t i = 1; i < lines.size(); ++i)
    for (char c : lines[i])
      if (c != ' ' && c != kParagraphMark) out += c;
  return out;
}

// How many characters left the signature and how many came in, around one
// changed place.
void EditSize(const std::string& before, const std::string& after, std::size_t& removed,
              std::size_t& inserted) {
  std::size_t p = 0;
  while (p < before.size() && p < after.size() && before[p] == after[p]) ++p;
  std::size_t q = 0;
  // The suffix may use only what the prefix left over. For "aab" to "ab", p is 1 and q stops at 1,
  // giving 1 removed and 0 inserted; without the limit q would reach 2 and the unsigned
  // subtraction below would wrap around.
  while (q < before.size() - p && q < after.size() - p &&
         before[before.size() - 1 - q] == after[after.size() - 1 - q])
    ++q;
  removed = before.size() - p - q;
  inserted = after.size() - p - q;
}

std::string RightTrimmed(const std::string& s) {
  const auto end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

class RandomKeys : public ::testing::TestWithParam<unsigned> {
 protected:
  testing::HeadlessConsole hc;
  std::mt19937 rng{GetParam()};
  std::vector<std::string> lines;
  EditorState st;
  std::string key;
  int16_t action = kEditorOpen;
  bool after_ctrl_p = false;

  RandomKeys() { hc.terminal.idle_limit_ms = 1000LL * 60 * 60 * 24 * 7; }

  // Gives 0 to n - 1, so n must be above zero. The standard fixes the output of mt19937, so a seed
  // repeats its run as long as the calls to Pick keep their order.
  int Pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

  std::string Word() {
    static const char* kWords[] = {
        "the", "desk",   "note", "a",    "telephone", "card", "index", "Morvane",
        "x",   "lookup", "end.", "why?", "(see",      "it)",  "list,", "over-long-compound-word"};
    // The 16 must match the number of words in the table.
    return kWords[Pick(16)];
  }

  // Lines 1 .. 30-90 of words, or every line when full.
  void FillText(bool full) {
    lines.assign(kLastIndex + 1, std::string());
    // 30 to 89 lines, which leaves at least 111 empty ones for a growing text to use.
    const int count = full ? kLastIndex : 30 + Pick(60);
    for (int i = 1; i <= count; ++i) {
      const int kind = Pick(10);
      if (kind == 0) continue;  // an empty line between paragraphs
      std::string line = kind == 1 ? "    " : "";
      // A note as the note pad writes it: already filled to the margin.
      const int words = 1 + Pick(12);
      for (int w = 0; w < words; ++w) {
        const std::string word = Word();
        // The 1 counts the blank before the word: at 55 characters "desk" still fits, 55 + 4 + 1 =
        // 60, while "index" ends the line.
        if (line.size() + word.size() + 1 > static_cast<std::size_t>(kWrap)) break;
        line += (w ? " " : "") + word;
      }
      lines[static_cast<std::size_t>(i)] = line;
    }
    if (full) lines[kLastIndex] = "last";
  }

  // The next key, with its limits on the text change: at most `removed`
  // characters of the signature may go and `inserted` come.
  std::string NextKey(std::size_t& removed, std::size_t& inserted) {
    removed = inserted = 0;
    const int r = Pick(1000);
    std::string k;
    // The limits are cumulative, so a branch's share is the distance from the one before: 45%
    // typed characters, then 5% Enter.
    if (r < 450) {
      static const std::string kChars = "abcdefghijklmnopqrstuvwxyz      .,!?()-ABC0123";
      k = std::string(1, kChars[static_cast<std::size_t>(Pick(static_cast<int>(kChars.size())))]);
    } else if (r < 500) {
      k = "\r";
    } else if (r < 550) {
      k = "\b";
    } else if (r < 580) {
      k = ExtendedKey(scan::Del);
    } else if (r < 600) {
      k = "\t";
    } else if (r < 620) {
      k = ExtendedKey(scan::ShiftTab);
    } else if (r < 630) {
      k = "\x0e";  // Ctrl+N
    } else if (r < 640) {
      k = "\x19";  // Ctrl+Y
    } else if (r < 655) {
      k = "\x10";  // Ctrl+P
    } else if (r < 665) {
      k = std::string(1, kParagraphMark);
    } else if (r < 670) {
      k = ExtendedKey(scan::Ins);
    } else if (r < 675) {
      k = "\x1b";
    } else if (r < 680) {
      k = std::string(1, static_cast<char>(1 + Pick(7)));
    } else if (r < 880) {
      static const int kArrows[] = {scan::Up, scan::Down, scan::Left, scan::Right};
      const int s = kArrows[Pick(4)];
      if (Pick(4) == 0) hc.Key(s);  // the same key already waiting
      k = ExtendedKey(s);
    } else if (r < 975) {
      static const int kMoves[] = {scan::Home,     scan::End,     scan::CtrlLeft, scan::CtrlRight,
                                   scan::PgUp,     scan::PgDn,    scan::CtrlHome, scan::CtrlEnd,
                                   scan::CtrlPgUp, scan::CtrlPgDn};
      k = ExtendedKey(kMoves[Pick(10)]);
    } else if (r < 995) {
      // Rows 3 to 22 and columns 2 to 79 reach beyond the window on all sides, so some clicks fall
      // outside it.
      const int row = 3 + Pick(20), column = 2 + Pick(78);
      hc.Mouse(row, column, 1);
      hc.Mouse(row, column, 0);
      k = "";  // the next poll sees the click, the call after acts on it
    } else {
      k = ExtendedKey(scan::F2);
    }

    if (k.size() == 1) {
      // A control key that follows Ctrl+P, even Ctrl+Y, is budgeted as one character of text and
      // not as a command.
      const bool typed = after_ctrl_p || static_cast<unsigned char>(k[0]) >= 32;
      if (typed) {
        // Overwrite mode replaces a character and insert mode adds one; the budget covers both.
        removed = inserted = 1;
      } else if (k == "\b") {
        removed = 1;
      } else if (k == "\x19") {
        // The largest size_t, which means no limit, since Ctrl+Y takes a whole line.
        removed = static_cast<std::size_t>(-1);
      }
      // A second Ctrl+P in a row is itself the typed character, so the flag goes to true and back
      // to false. Extended keys and clicks leave it as it was.
      after_ctrl_p = !after_ctrl_p && k == "\x10";
    } else if (k == ExtendedKey(scan::Del)) {
      removed = 1;
    } else if (k == ExtendedKey(scan::ShiftTab)) {
      removed = static_cast<std::size_t>(st.TabSize);
    }
    return k;
  }

  void Call(const std::string& k, int16_t a) {
    key = k;
    action = a;
    TextEditor(lines, key, action, st);
  }

  // A failing ASSERT returns from this method only, so the test wraps its calls in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  void CheckInvariants(bool overflowed, const std::string& what) {
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLastIndex + 1)) << what;
    ASSERT_GE(st.LastLine, 0) << what;
    ASSERT_LE(st.LastLine, kLastIndex) << what;
    for (int i = st.LastLine + 1; i <= kLastIndex; ++i)
      ASSERT_EQ(RightTrimmed(lines[static_cast<std::size_t>(i)]), "")
          << "text past LastLine on line " << i << " after " << what;
    // Once the lines have run out, a word that needs a new line stays where it is, beyond the
    // margin.
    if (!overflowed) {
      for (int i = 1; i <= kLastIndex; ++i)
        ASSERT_LE(RightTrimmed(lines[static_cast<std::size_t>(i)]).size(), static_cast<std::size_t>(kWrap))
            << "line " << i << " past the margin after " << what;
    }
    ASSERT_GE(st.CursorLine, 1) << what;
    ASSERT_LE(st.CursorLine, kLastIndex) << what;
    ASSERT_GE(st.CursorColumn, 1) << what;
    ASSERT_GE(st.TopLine, 1) << what;
    ASSERT_LE(st.TopLine + st.Rows - 1, kLastIndex) << what;
    ASSERT_GE(st.LeftColumn, 1) << what;
    ASSERT_GE(st.CursorLine, st.TopLine) << what;
    ASSERT_LT(st.CursorLine, st.TopLine + st.Rows) << what;
    ASSERT_GE(st.CursorColumn, st.LeftColumn) << what;
    ASSERT_LT(st.CursorColumn, st.LeftColumn + st.Columns) << what;
    ASSERT_EQ(CursorNow().row, st.WindowTop + st.CursorLine - st.TopLine) << what;
    ASSERT_EQ(CursorNow().column, st.WindowLeft + st.CursorColumn - st.LeftColumn) << what;
    for (int r = 0; r < st.Rows; ++r) {
      const std::string& line = lines[static_cast<std::size_t>(st.TopLine + r)];
      std::string want(static_cast<std::size_t>(st.Columns), ' ');
      // substr throws when its start lies beyond the end. With LeftColumn 26, a line of 10
      // characters leaves the row blank.
      if (static_cast<std::size_t>(st.LeftColumn) <= line.size()) {
        const std::string part =
            line.substr(static_cast<std::size_t>(st.LeftColumn - 1), static_cast<std::size_t>(st.Columns));
        want.replace(0, part.size(), part);
      }
      ASSERT_EQ(hc.Text(st.WindowTop + r, st.WindowLeft, st.Columns), want)
          << "window row " << r + 1 << " after " << what;
      for (int c = 0; c < st.Columns; ++c)
        ASSERT_EQ(hc.Attr(st.WindowTop + r, st.WindowLeft + c), st.TextAttr)
            << "window row " << r + 1 << " column " << c + 1 << " after " << what;
    }
  }
};

TEST_P(RandomKeys, NoCrashNoLostTextLimitsKept) {
  // The note pad's window, then with every line in use (so that re-wraps
  // run out of lines), then a narrow window that scrolls sideways.
  struct Phase {
    bool full;
    int rows, columns;
  } const kPhases[] = {{false, 14, 70}, {true, 14, 70}, {false, 6, 25}, {true, 6, 25}};
  constexpr int kKeysPerPhase = 1200;
  for (int phase = 0; phase < 4; ++phase) {
    ClearScreen();
    DrawBox(4, 4, 19, 75, 2, 0x1E);
    // Taken after the box is drawn and before the editor opens, so the close has something to
    // restore. The box encloses rows 5-18 and columns 5-74, the 14 by 70 window.
    const SavedArea before_open = SaveArea(1, 1, 25, 80);
    FillText(kPhases[phase].full);
    st = EditorState{};
    st.Rows = static_cast<int16_t>(kPhases[phase].rows);
    st.Columns = static_cast<int16_t>(kPhases[phase].columns);
    st.WrapColumn = kWrap;
    st.TabSize = 4;
    st.TextAttr = 23;
    st.InsertState = static_cast<int16_t>(Pick(2) ? -1 : 1);
    after_ctrl_p = false;
    MoveCursor(5, 5);
    Call("", kEditorOpen);
    bool overflowed = st.Status == kEditorStatusOutOfLines;
    ASSERT_NO_FATAL_FAILURE(CheckInvariants(overflowed, "open"));

    for (int n = 0; n < kKeysPerPhase; ++n) {
      std::size_t may_remove = 0, may_insert = 0;
      const std::string k = NextKey(may_remove, may_insert);
      const std::string sig_before = Signature(lines);
      const std::vector<std::string> lines_before = lines;
      const std::string what = "key " + std::to_string(n) + " of phase " + std::to_string(phase) + " (code " +
                               std::to_string(k.empty() ? -1 : static_cast<unsigned char>(k.back())) +
                               (k.size() == 2 ? ", extended)" : ")");
      Call(k, kEditorKeyStep);
      // Status is reset at every call, so the flag remembers an overflow for the rest of the
      // phase.
      if (st.Status == kEditorStatusOutOfLines) overflowed = true;
      std::size_t removed = 0, inserted = 0;
      EditSize(sig_before, Signature(lines), removed, inserted);
      ASSERT_LE(removed, may_remove) << "text lost by " << what;
      ASSERT_LE(inserted, may_insert) << "text appeared by " << what;
      // Checked in one direction: Changed stays set after an edit, so an unchanged text says
      // nothing about it.
      if (lines != lines_before) {
        ASSERT_EQ(st.Changed, -1) << what;
      }
      ASSERT_NO_FATAL_FAILURE(CheckInvariants(overflowed, what));
    }

    Call("", kEditorClose);
    ASSERT_EQ(action, kEditorOpen);
    ASSERT_EQ(SaveArea(1, 1, 25, 80), before_open) << "screen put back at close, phase " << phase;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomKeys, ::testing::Values(1u, 1994u));

}  // namespace
}  // namespace morvane
