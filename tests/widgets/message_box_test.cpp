// The pop-up notice: line breaking, the box's cells and colours, its
// shadow, and putting back exactly what it covered.
#include "widgets/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/direct_video.h"
#include "tests/support/headless_console.h"

namespace morvane {
namespace {

using testing::HeadlessConsole;

const std::string kHandset = "PICK UP PHONE HANDSET TO TALK...Then Press a key to Hang up modem.";

struct BreakCase {
  const char* name;
  std::string text;
  int width;
  std::vector<std::string> lines;
};

const BreakCase kBreaks[] = {
    {"DialerHandset",
     kHandset,
     40,
     {"PICK UP PHONE HANDSET TO TALK...Then", "Press a key to Hang up modem."}},
    {"ShortText", "DIALING 555-0100...Please Wait...", 40, {"DIALING 555-0100...Please Wait..."}},
    {"LeadingBlanksSkipped", "   HELLO THERE", 40, {"HELLO THERE"}},
    {"BlankAtBreakDropped", "ABC DEF", 3, {"ABC", "DEF"}},
    {"BreakAtLastBlankWithinWidthPlusOne", "AB CD EF", 5, {"AB CD", "EF"}},
    {"BlanksAtStartOfContinuedLineSkipped", "ABC    DEF", 3, {"ABC", "DEF"}},
    {"ExactlyTheWidth", "ABCDE", 5, {"ABCDE"}},
    {"WordLongerThanWidthIsCutNotLost", "ABCDEFGH IJ", 3, {"ABC", "DEF", "GH", "IJ"}},
    {"WidthBelowOneCountsAsOne", "AB C", 0, {"A", "B", "C"}},
};

class BreakTest : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakTest, Lines) {
  const BreakCase& c = GetParam();
  EXPECT_EQ(BreakMessageLines(c.text, c.width), c.lines);
}

INSTANTIATE_TEST_SUITE_P(MessageBox, BreakTest, ::testing::ValuesIn(kBreaks),
                         [](const auto& info) { return std::string(info.param.name); });

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A recognisable screen under the box: every cell its own character and colour.
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        FastPrintAt(std::string(1, static_cast<char>('a' + (r + c) % 26)), r, c, (r * 7 + c) % 256);
      }
    }
    before_ = ScreenBuffer();
  }
  bool RowUnchanged(int row) const {
    for (int c = 1; c <= 80; ++c) {
      if (!(GetCell(row, c) == before_[static_cast<std::size_t>((row - 1) * 80 + c - 1)])) return false;
    }
    return true;
  }
  ScreenCell Before(int row, int column) const {
    return before_[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
  }

  HeadlessConsole console_;
  ColorScheme colors_;  // frame 49, text 48
  ScreenCells before_{};
};

TEST_F(MessageBoxTest, OneLineBoxFrameTextAndShadow) {
  MoveCursor(5, 10);
  MessageBox("DIALING 555-0100...Please Wait...", 40, colors_);
  // Top frame, columns 18 to 61.
  EXPECT_EQ(console_.Char(5, 18), 201);
  for (int c = 19; c <= 60; ++c) EXPECT_EQ(console_.Char(5, c), 205);
  EXPECT_EQ(console_.Char(5, 61), 187);
  for (int c = 18; c <= 61; ++c) EXPECT_EQ(console_.Attr(5, c), 49);
  // The line: sides, two cells of margin, text in TextColor, the rest blank in FrameColor.
  EXPECT_EQ(console_.Char(6, 18), 186);
  EXPECT_EQ(console_.Char(6, 61), 186);
  EXPECT_EQ(console_.Text(6, 19, 1), " ");
  EXPECT_EQ(console_.Text(6, 20, 33), "DIALING 555-0100...Please Wait...");
  EXPECT_EQ(console_.Attr(6, 20), 48);
  EXPECT_EQ(console_.Attr(6, 52), 48);
  EXPECT_EQ(console_.Text(6, 53, 8), std::string(8, ' '));
  EXPECT_EQ(console_.Attr(6, 53), 49);
  EXPECT_EQ(console_.Attr(6, 19), 49);
  // Bottom frame.
  EXPECT_EQ(console_.Char(7, 18), 200);
  EXPECT_EQ(console_.Char(7, 40), 205);
  EXPECT_EQ(console_.Char(7, 61), 188);
  // Shadow: columns 62-63 of rows 6-7 and row 8 from 20 to 63, attribute 8, characters kept.
  for (int r = 6; r <= 7; ++r) {
    for (int c = 62; c <= 63; ++c) {
      EXPECT_EQ(console_.Attr(r, c), 8);
      EXPECT_EQ(console_.Char(r, c), Before(r, c).ch);
    }
  }
  EXPECT_EQ(console_.Attr(5, 62), Before(5, 62).attr);
  EXPECT_EQ(console_.Attr(6, 64), Before(6, 64).attr);
  for (int c = 20; c <= 63; ++c) {
    EXPECT_EQ(console_.Attr(8, c), 8);
    EXPECT_EQ(console_.Char(8, c), Before(8, c).ch);
  }
  EXPECT_EQ(console_.Attr(8, 19), Before(8, 19).attr);
  EXPECT_EQ(console_.Attr(8, 64), Before(8, 64).attr);
  // Outside the box: untouched.
  EXPECT_TRUE(RowUnchanged(4));
  EXPECT_TRUE(RowUnchanged(9));
  EXPECT_EQ(GetCell(6, 17), Before(6, 17));
  // The cursor on the bottom frame's row at the box's left column.
  EXPECT_EQ(ScreenCursorRow(), 7);
  EXPECT_EQ(ScreenCursorColumn(), 18);
}

TEST_F(MessageBoxTest, WidthIsTheSameForAnyTextAndFollowsLineWidth) {
  MoveCursor(3, 1);
  MessageBox("HI", 20, colors_);
  // Width 20: 24 columns from 40 - 12 = 28 to 51.
  EXPECT_EQ(console_.Char(3, 28), 201);
  EXPECT_EQ(console_.Char(3, 51), 187);
  EXPECT_EQ(console_.Char(4, 51), 186);
  EXPECT_EQ(console_.Text(4, 30, 2), "HI");
  EXPECT_EQ(GetCell(3, 27), Before(3, 27));
}

TEST_F(MessageBoxTest, TwoLinesFromRow20AndRemovalRestoresRows20To24) {
  MoveCursor(20, 5);
  MessageBox(kHandset, 40, colors_);
  EXPECT_EQ(console_.Char(20, 18), 201);
  EXPECT_EQ(console_.Text(21, 20, 36), "PICK UP PHONE HANDSET TO TALK...Then");
  EXPECT_EQ(console_.Text(22, 20, 29), "Press a key to Hang up modem.");
  EXPECT_EQ(console_.Char(23, 18), 200);
  EXPECT_EQ(console_.Attr(24, 20), 8);
  EXPECT_EQ(console_.Attr(24, 63), 8);
  EXPECT_TRUE(RowUnchanged(19));
  EXPECT_TRUE(RowUnchanged(25));

  MessageBox("", 40, colors_);
  EXPECT_FALSE(MessageBoxShown());
  EXPECT_EQ(ScreenBuffer(), before_);
}

TEST_F(MessageBoxTest, SecondBoxForgetsTheFirstOnesBackground) {
  MoveCursor(5, 1);
  MessageBox("FIRST", 40, colors_);
  const ScreenCells with_first = ScreenBuffer();
  MoveCursor(20, 1);
  MessageBox(kHandset, 40, colors_);
  MessageBox("", 40, colors_);
  EXPECT_EQ(ScreenBuffer(), with_first);  // the second is gone, the first stays
  MessageBox("", 40, colors_);            // nothing left to remove
  EXPECT_EQ(ScreenBuffer(), with_first);
}

TEST_F(MessageBoxTest, EmptyTextWithoutABoxDoesNothing) {
  MessageBox("", 40, colors_);
  EXPECT_EQ(ScreenBuffer(), before_);
}

TEST_F(MessageBoxTest, MonochromeColours) {
  ColorScheme mono;
  mono.FrameColor = 112;
  mono.TextColor = 112;
  MoveCursor(10, 1);
  MessageBox("MONO", 40, mono);
  EXPECT_EQ(console_.Attr(10, 18), 112);
  EXPECT_EQ(console_.Attr(11, 20), 112);
  EXPECT_EQ(console_.Attr(11, 30), 112);
}

TEST_F(MessageBoxTest, BoxBelowTheLastRowsIsRaisedOntoTheScreen) {
  MoveCursor(25, 1);
  MessageBox(kHandset, 40, colors_);
  // Two lines need four rows: the box stands on rows 22 to 25.
  EXPECT_EQ(console_.Char(22, 18), 201);
  EXPECT_EQ(console_.Text(23, 20, 4), "PICK");
  EXPECT_EQ(console_.Char(25, 61), 188);
  EXPECT_EQ(console_.Attr(25, 62), 8);
  MessageBox("", 40, colors_);
  EXPECT_EQ(ScreenBuffer(), before_);
}

TEST_F(MessageBoxTest, WidestBoxStartsOnColumnOneAndItsShadowStopsAtTheEdge) {
  MoveCursor(5, 1);
  MessageBox("WIDE", 90, colors_);  // taken as 75, the widest box that fits
  EXPECT_EQ(console_.Char(5, 1), 201);
  EXPECT_EQ(console_.Char(5, 79), 187);
  EXPECT_EQ(console_.Char(6, 79), 186);
  EXPECT_EQ(console_.Text(6, 3, 4), "WIDE");
  EXPECT_EQ(console_.Char(7, 79), 188);
  EXPECT_EQ(GetCell(5, 80), Before(5, 80));
  for (int r = 6; r <= 7; ++r) {
    EXPECT_EQ(console_.Attr(r, 80), 8);
    EXPECT_EQ(console_.Char(r, 80), Before(r, 80).ch);
  }
  EXPECT_EQ(GetCell(8, 2), Before(8, 2));
  for (int c = 3; c <= 80; ++c) EXPECT_EQ(console_.Attr(8, c), 8) << c;
  EXPECT_TRUE(RowUnchanged(9));
  MessageBox("", 90, colors_);
  EXPECT_EQ(ScreenBuffer(), before_);
}

TEST_F(MessageBoxTest, TextOfMoreThan23LinesShowsTheFirst23OnTheWholeScreen) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += std::string(1, static_cast<char>('A' + i % 26)) + "  ";
  MoveCursor(12, 1);
  MessageBox(text, 1, colors_);
  // Raised to row 1, as 23 lines need all 25 rows; width 1 spans columns 38 to 42.
  EXPECT_EQ(console_.Char(1, 38), 201);
  EXPECT_EQ(console_.Text(2, 40, 1), "A");
  EXPECT_EQ(console_.Text(24, 40, 1), "W");
  EXPECT_EQ(console_.Char(25, 38), 200);
  EXPECT_EQ(console_.Char(25, 42), 188);
  EXPECT_EQ(console_.Attr(25, 43), 8);  // the side shadow; there is no row below for the other
  MessageBox("", 1, colors_);
  EXPECT_EQ(ScreenBuffer(), before_);
}

TEST_F(MessageBoxTest, DrawnTextIsCellsNotControlSequences) {
  MoveCursor(5, 1);
  MessageBox("A\x1b[2JB", 40, colors_);
  EXPECT_EQ(console_.Char(6, 20), 'A');
  EXPECT_EQ(console_.Char(6, 21), 27);
  EXPECT_EQ(console_.Text(6, 22, 4), "[2JB");
}

// A box left shown by one run belongs to that run: the next run (a new
// install of the console) has no box, and removing "the box" there puts no
// cells of the old screen over the new one.
TEST(MessageBoxRun, ANewRunHasNoBoxOfTheRunBefore) {
  HeadlessConsole hc;
  const ColorScheme colors;
  MoveCursor(10, 1);
  MessageBox("LEFT OVER FROM THE LAST RUN", 40, colors);
  ASSERT_TRUE(MessageBoxShown());

  InstallConsole(InstalledDevices());
  FastPrintAt(std::string(kScreenCells, 'N'), 1, 1, 30);
  const ScreenCells fresh = ScreenBuffer();
  EXPECT_FALSE(MessageBoxShown());
  MessageBox("", 40, colors);
  EXPECT_TRUE(ScreenBuffer() == fresh);
}

}  // namespace
}  // namespace morvane
