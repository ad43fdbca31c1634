// PostScript text pages: the prologue, pages and escaped text strings.
#include "platform/printer/postscript_text.h"

#include <cstdio>

namespace morvane::postscript {
namespace {

std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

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

std::string TextDocument::Text(double x, double baseline, double size, std::string_view latin1) const {
  return StringLiteral(latin1) + " " + Number(size) + " " + Number(x) + " " + Number(height_ - baseline) +
         " T\n";
}

std::string TextDocument::EndPage() const { return "showpage\n"; }

std::string TextDocument::End() const {
  return "%%Trailer\n%%Pages: " + std::to_string(pages_) + "\n%%EOF\n";
}

}  // namespace morvane::postscript
