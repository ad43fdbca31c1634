// Label sheets: the setting, the cells of each sheet, the letters of the
// cards in the sheet's font, and every line of a label inside its cell.
#include "app/label_sheet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/label_lines.h"
#include "cardfile/contact_record.h"

namespace morvane {
namespace {

TEST(LabelSheet, TheSettingNamesContinuousStockOrASheet) {
  const LabelSheet* sheet = &kLabelSheets[0];
  EXPECT_TRUE(LabelSheetNamed("", sheet));
  EXPECT_EQ(sheet, nullptr);
  EXPECT_TRUE(LabelSheetNamed("continuous", sheet));
  EXPECT_EQ(sheet, nullptr);
  ASSERT_TRUE(LabelSheetNamed("a4-21", sheet));
  EXPECT_EQ(sheet->name, "a4-21");
  // Any case names the same sheet.
  ASSERT_TRUE(LabelSheetNamed("A4-21", sheet));
  EXPECT_EQ(sheet->name, "a4-21");
  ASSERT_TRUE(LabelSheetNamed("Letter-30", sheet));
  EXPECT_EQ(sheet->name, "letter-30");
  EXPECT_TRUE(LabelSheetNamed("CONTINUOUS", sheet));
  EXPECT_EQ(sheet, nullptr);
  EXPECT_FALSE(LabelSheetNamed("a4", sheet));
  EXPECT_EQ(sheet, nullptr);
}

TEST(LabelSheet, CellsGoAcrossThenDownAtTheSheetsPitch) {
  const LabelSheet* letter = nullptr;
  ASSERT_TRUE(LabelSheetNamed("letter-30", letter));
  const struct {
    int index;
    double left, top;
  } cases[] = {{0, 13.5, 36}, {1, 211.5, 36}, {2, 409.5, 36}, {3, 13.5, 108}, {29, 409.5, 684}};
  for (const auto& c : cases) {
    const LabelCell cell = CellOf(*letter, c.index);
    EXPECT_DOUBLE_EQ(cell.left, c.left) << c.index;
    EXPECT_DOUBLE_EQ(cell.top, c.top) << c.index;
    EXPECT_DOUBLE_EQ(cell.width, 189);
    EXPECT_DOUBLE_EQ(cell.height, 72);
  }
  // Every sheet's labels lie on its page.
  for (const LabelSheet& sheet : kLabelSheets) {
    const LabelCell last = CellOf(sheet, sheet.columns * sheet.rows - 1);
    EXPECT_LE(last.left + last.width, sheet.page_width) << sheet.name;
    EXPECT_LE(last.top + last.height, sheet.page_height + 1e-9) << sheet.name;
  }
}

// Card text goes into the sheet as the font has it: the letters of ISO
// Latin-1 in a string, every other character by its glyph names (the
// first the printer's font has), never as raw bytes.
TEST(LabelSheet, CardLettersBeyondLatin1PrintByTheirGlyphNames) {
  const LabelSheet* sheet = nullptr;
  ASSERT_TRUE(LabelSheetNamed("letter-30", sheet));
  LabelSheetDocument doc(*sheet);
  const std::vector<std::string> lines{"", "HANS MÜLLER", "ŁÓDŹ", "ПЁТР", "王"};
  const std::string ps = doc.Label(lines);
  EXPECT_NE(ps.find("(HANS M\\334LLER) 10.00"), std::string::npos) << ps;
  EXPECT_NE(ps.find(" M [/Lslash /uni0141] G (\\323D) show [/Zacute /uni0179] G\n"), std::string::npos) << ps;
  EXPECT_NE(ps.find("[/Pecyrillic /afii10033 /uni041F] G [/Iocyrillic /afii10023 /uni0401] G"),
            std::string::npos)
      << ps;
  EXPECT_NE(ps.find("[/uni738B] G"), std::string::npos) << ps;  // no name but its number: "?" in most fonts
  for (const char c : ps) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << ps;
}

struct PlacedText {
  double size, x, y;  // y from the bottom of the page, as PostScript has it
  std::string text;
};

// The texts of a label's PostScript (as TextDocument writes them).
std::vector<PlacedText> Texts(const std::string& ps) {
  std::vector<PlacedText> texts;
  std::size_t at = 0;
  while ((at = ps.find('(', at)) != std::string::npos) {
    const std::size_t close = ps.find(") ", at);
    PlacedText t;
    t.text = ps.substr(at + 1, close - at - 1);
    if (std::sscanf(ps.c_str() + close + 2, "%lf %lf %lf T", &t.size, &t.x, &t.y) == 3) texts.push_back(t);
    at = close;
  }
  return texts;
}

// The widest card the file holds: every line of it set inside its own
// cell, on every sheet, blank lines left out, in the text label's order.
TEST(LabelSheet, EveryLineOfTheWidestCardStaysInsideItsCell) {
  ContactRecord card;
  card.Set(0, std::string(20, 'N'));
  card.Set(1, std::string(35, 'C'));
  card.Set(2, std::string(35, 'A'));
  card.Set(3, std::string(20, 'T'));
  card.Set(4, "ST");
  card.Set(5, std::string(10, 'Z'));
  const std::vector<std::string> lines = MailingLabelLines(card);
  for (const LabelSheet& sheet : kLabelSheets) {
    LabelSheetDocument document(sheet);
    for (int i = 0; i < sheet.columns * sheet.rows; ++i) {
      const std::vector<PlacedText> texts = Texts(document.Label(lines));
      ASSERT_EQ(texts.size(), 4u) << sheet.name;
      const LabelCell cell = CellOf(sheet, i);
      for (std::size_t k = 0; k < texts.size(); ++k) {
        const PlacedText& t = texts[k];
        EXPECT_EQ(t.text, lines[k + 1]) << sheet.name << " line " << k;  // never cut here
        const double top = sheet.page_height - t.y - t.size;             // above the baseline
        const double bottom = sheet.page_height - t.y + 0.25 * t.size;   // descenders
        EXPECT_GE(t.x, cell.left) << sheet.name << " label " << i;
        EXPECT_LE(t.x + postscript::kCharWidth * t.size * t.text.size(), cell.left + cell.width);
        EXPECT_GE(top, cell.top) << sheet.name << " label " << i;
        EXPECT_LE(bottom, cell.top + cell.height) << sheet.name << " label " << i;
        EXPECT_GE(t.size, 6.0);
      }
    }
  }
}

TEST(LabelSheet, ALineTooLongForTheSmallestSizeIsCut) {
  constexpr LabelSheet kTiny{"tiny", 200, 200, 10, 10, 1, 1, 60, 40, 60, 40};
  LabelSheetDocument document(kTiny);
  const std::vector<std::string> lines = {"", std::string(40, 'W'), "", ""};
  const std::string ps = document.Label(lines);
  const std::vector<PlacedText> texts = Texts(ps);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_DOUBLE_EQ(texts[0].size, 6.0);
  EXPECT_LT(texts[0].text.size(), 40u);
  EXPECT_LE(texts[0].x + postscript::kCharWidth * 6.0 * texts[0].text.size(), 10 + 60);
  EXPECT_NE(ps.find("showpage"), std::string::npos);  // the sheet is full
  EXPECT_EQ(document.End().find("showpage"), std::string::npos);
}

}  // namespace
}  // namespace morvane
