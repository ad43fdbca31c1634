// PostScript for pages of monospaced text: a document's prologue (Courier
// re-encoded as ISO Latin-1, the page size asked of the printer), pages,
// and lines of text set at a position and size. Positions are in points
// (1/72 inch) measured from the top left corner of the page. Text is UTF-8:
// the letters of ISO Latin-1 go into strings escaped as PostScript wants
// them, so no byte of the text can act as a command; every other character
// is shown by its glyph name (the Adobe Glyph List's, e.g. /Zhecyrillic or
// /afii10024, or /uni0416), the first the font has, or as "?" when the font
// has none of them (Ghostscript's Courier has Latin, Greek and Cyrillic).
#pragma once

#include <string>
#include <string_view>

namespace morvane::postscript {

// The width of one character of the font, as a share of its size.
inline constexpr double kCharWidth = 0.6;

// A string literal holding bytes: "(", the bytes with "(", ")" and "\"
// escaped by a backslash and every byte below 32 or from 127 on as a
// three-digit octal escape, then ")".
std::string StringLiteral(std::string_view latin1);

// The glyph names that stand for c (beyond ISO Latin-1), as a PostScript
// array of names ending in /uniXXXX: "[/Zhecyrillic /afii10024 /uni0416]".
std::string GlyphNames(char32_t c);

// Characters of a text as the font counts them (one per code point).
std::size_t CharacterCount(std::string_view utf8);

class TextDocument {
 public:
  TextDocument(double page_width, double page_height) : width_(page_width), height_(page_height) {}

  // The header and prologue; the first output of a document.
  std::string Begin(std::string_view title) const;
  // Opens the next page.
  std::string BeginPage();
  // The text on the page open, its baseline starting at (x, y) from the top
  // left, in a font of size points. UTF-8 (bytes that are not UTF-8 are
  // taken as ISO Latin-1), one character of the font per character.
  std::string Text(double x, double baseline, double size, std::string_view utf8) const;
  // Prints and closes the page open.
  std::string EndPage() const;
  // The trailer; the last output of a document.
  std::string End() const;

  int pages() const { return pages_; }

 private:
  double width_, height_;
  int pages_ = 0;
};

}  // namespace morvane::postscript
