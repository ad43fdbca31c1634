// PostScript text: every byte of a text goes into a string literal that
// the language reads back as exactly those bytes, never as a command.
#include "platform/printer/postscript_text.h"

#include <gtest/gtest.h>

#include <string>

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
