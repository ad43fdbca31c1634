// PostScript text pages: the prologue, pages and escaped text strings.
#include "platform/printer/postscript_text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/text/unicode_text.h"
#include "platform/text/utf8.h"

namespace morvane::postscript {
namespace {

struct GlyphEntry {
  char32_t code;
  const char* names;
};

// From the Adobe Glyph List, sorted by code point (cmake/glyph_names.cmake).
constexpr GlyphEntry kGlyphs[] = {
#include "glyph_names.inc"
};

std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

std::string GlyphNames(char32_t c) {
  std::string out = "[";
  const auto* e = std::lower_bound(std::begin(kGlyphs), std::end(kGlyphs), c,
                                   [](const GlyphEntry& g, char32_t v) { return g.code < v; });
  if (e != std::end(kGlyphs) && e->code == c) (out += e->names) += ' ';
  char uni[16];
  std::snprintf(uni, sizeof uni, c <= 0xFFFF ? "/uni%04X]" : "/u%X]", static_cast<unsigned>(c));
  return out + uni;
}

std::size_t CharacterCount(std::string_view utf8) {
  std::u32string chars;
  if (!DecodeUtf8(utf8, chars)) return utf8.size();
  return chars.size();
}

std::string StringLiteral(std::string_view latin1) {
  std::string out = "(";
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 32 || byte >= 127) {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      out += octal;
    } else {
      out += c;
    }
  }
  out += ')';
  return out;
}

std::string TextDocument::Begin(std::string_view title) const {
  const std::string w = Number(width_), h = Number(height_);
  std::string out;
  out += "%!PS-Adobe-3.0\n";
  std::string plain;  // a comment line: printable ASCII only
  for (const char c : title) plain += c >= 32 && c < 127 ? c : ' ';
  out += "%%Title: " + plain + "\n";
  out += "%%BoundingBox: 0 0 " + std::to_string(static_cast<int>(width_ + 0.5)) + " " +
         std::to_string(static_cast<int>(height_ + 0.5)) + "\n";
  out += "%%DocumentMedia: Plain " + w + " " + h + " 0 () ()\n";
  out += "%%DocumentNeededResources: font Courier\n";
  out += "%%Pages: (atend)\n";
  out += "%%EndComments\n";
  out += "%%BeginProlog\n";
  // Courier with the letters of ISO Latin-1 where the bytes 160-255 stand.
  out += "/Courier findfont dup length dict begin\n";
  out += "  { 1 index /FID ne { def } { pop pop } ifelse } forall\n";
  out += "  /Encoding ISOLatin1Encoding def\n";
  out += "  currentdict end /MorvaneCourier exch definefont pop\n";
  // (text) size x y T: the text with its baseline at (x, y).
  out += "/T { moveto /MorvaneCourier findfont exch scalefont setfont show } bind def\n";
  // size x y M: the font set and the point moved to, for what follows.
  out += "/M { moveto /MorvaneCourier findfont exch scalefont setfont } bind def\n";
  // [names] G: the glyph of the first name the font has, else "?".
  out += "/G { false exch { 1 index { pop } { currentfont /CharStrings get 1 index known\n";
  out += "  { glyphshow pop true } { pop } ifelse } ifelse } forall not { (?) show } if } bind def\n";
  out += "%%EndProlog\n";
  out += "%%BeginSetup\n";
  out += "<< /PageSize [" + w + " " + h + "] >> setpagedevice\n";
  out += "%%EndSetup\n";
  return out;
}

std::string TextDocument::BeginPage() {
  ++pages_;
  const std::string n = std::to_string(pages_);
  return "%%Page: " + n + " " + n + "\n";
}

std::string TextDocument::Text(double x, double baseline, double size, std::string_view utf8) const {
  const std::string at = Number(size) + " " + Number(x) + " " + Number(height_ - baseline);
  std::u32string chars;
  const bool beyond_latin1 = IsValidUtf8(utf8) && DecodeUtf8(ToNfc(utf8), chars) &&
                             std::any_of(chars.begin(), chars.end(), [](char32_t c) { return c > 0xFF; });
  if (!beyond_latin1) {
    std::string latin1;
    if (chars.empty() && !utf8.empty() && !IsValidUtf8(utf8)) latin1 = utf8;  // taken as Latin-1
    else
      for (const char32_t c : chars) latin1 += static_cast<char>(c);
    return StringLiteral(latin1) + " " + at + " T\n";
  }
  std::string out = at + " M";
  std::string run;  // letters of ISO Latin-1 waiting to be shown
  for (const char32_t c : chars) {
    if (c <= 0xFF) {
      run += static_cast<char>(c);
      continue;
    }
    if (!run.empty()) out += " " + StringLiteral(run) + " show";
    run.clear();
    out += " " + GlyphNames(c) + " G";
  }
  if (!run.empty()) out += " " + StringLiteral(run) + " show";
  return out + "\n";
}

std::string TextDocument::EndPage() const { return "showpage\n"; }

std::string TextDocument::End() const {
  return "%%Trailer\n%%Pages: " + std::to_string(pages_) + "\n%%EOF\n";
}

}  // namespace morvane::postscript
