// PostScript text: every byte of a text goes into a string literal that
// the language reads back as exactly those bytes, never as a command.
#include "platform/printer/postscript_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_directory.h"

namespace morvane::postscript {
namespace {

TEST(PostScriptText, StringLiteralsEscapeWhatTheLanguageWouldRead) {
  const struct {
    std::string text, literal;
  } cases[] = {
      {"ANN ADAMS", "(ANN ADAMS)"},
      {"BROWN (SONS)", "(BROWN \\(SONS\\))"},
      {") showpage (", "(\\) showpage \\()"},
      {"C:\\PATH", "(C:\\\\PATH)"},
      {"caf\xE9", "(caf\\351)"},
      {std::string("\x1b[2J\x7f\r\n", 7) + std::string(1, '\0'), "(\\033[2J\\177\\015\\012\\000)"},
      {"100% ~ {x}", "(100% ~ {x})"},
  };
  for (const auto& c : cases) EXPECT_EQ(StringLiteral(c.text), c.literal) << c.text;
}

TEST(PostScriptText, ADocumentCountsItsPagesAndPlacesTextFromTheTopLeft) {
  TextDocument document(612, 792);
  const std::string begin = document.Begin("Labels");
  EXPECT_EQ(begin.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  EXPECT_NE(begin.find("%%BoundingBox: 0 0 612 792\n"), std::string::npos);
  EXPECT_NE(begin.find("/PageSize [612.00 792.00]"), std::string::npos);
  EXPECT_EQ(document.BeginPage(), "%%Page: 1 1\n");
  EXPECT_EQ(document.Text(20.7, 64.8, 10, "NAME"), "(NAME) 10.00 20.70 727.20 T\n");
  EXPECT_EQ(document.EndPage(), "showpage\n");
  EXPECT_EQ(document.BeginPage(), "%%Page: 2 2\n");
  EXPECT_EQ(document.End(), "%%Trailer\n%%Pages: 2\n%%EOF\n");
}

}  // namespace
}  // namespace morvane::postscript

namespace morvane::postscript {
namespace {

// What Ghostscript makes of a page of names in many scripts, read back as
// text: every letter its standard Courier has (Latin with any accent,
// Greek, Cyrillic), and "?" for each character it has none for.
TEST(PostScriptText, GhostscriptPrintsLatinGreekAndCyrillicAndAQuestionMarkForTheRest) {
  if (std::system("command -v ps2pdf >/dev/null && command -v pdftotext >/dev/null") != 0)
    GTEST_SKIP() << "ps2pdf and pdftotext are needed (script/bootstrap installs them)";
  testing::TempDirectory dir{"postscript-render"};
  const struct {
    std::string text, printed;
  } lines[] = {
      {"HANS MÜLLER, KRAKÓW", "HANS MÜLLER, KRAKÓW"}, {"ŁUKASZ ŻÓŁĆ ŞIŞLI ĞÜNEŞ", "ŁUKASZ ŻÓŁĆ ŞIŞLI ĞÜNEŞ"},
      {"JIŘÍ DVOŘÁK €5", "JIŘÍ DVOŘÁK €5"},           {"ΣΩΚΡΆΤΗΣ ΑΘΉΝΑ", "ΣΩΚΡΆΤΗΣ ΑΘΉΝΑ"},
      {"ПЁТР ИВАНОВ, МОСКВА", "ПЁТР ИВАНОВ, МОСКВА"}, {"王小明 X", "??? X"},
  };
  TextDocument doc(612, 792);
  std::string ps = doc.Begin("Render") + doc.BeginPage();
  double y = 72;
  for (const auto& l : lines) ps += doc.Text(72, y += 24, 12, l.text);
  ps += doc.EndPage() + doc.End();
  const std::string in = (dir / "in.ps").string(), pdf = (dir / "out.pdf").string(),
                    txt = (dir / "out.txt").string();
  { std::ofstream(in, std::ios::binary) << ps; }
  ASSERT_EQ(
      std::system(
          ("ps2pdf '" + in + "' '" + pdf + "' && pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()),
      0);
  std::ifstream read(txt);
  std::vector<std::string> got;
  for (std::string line; std::getline(read, line);) {
    line.erase(0, line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(" \f") + 1);
    if (!line.empty()) got.push_back(line);
  }
  std::vector<std::string> want;
  for (const auto& l : lines) want.push_back(l.printed);
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace morvane::postscript
