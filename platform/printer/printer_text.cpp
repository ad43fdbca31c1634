// Text lines for printer 1 in UTF-8 or in code page 437.
#include "platform/printer/printer_text.h"

#include <cstdlib>

#include "platform/text/ascii_case.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace morvane {
namespace {

// Besides the range below 0x20 this takes in DEL and 0x80 to 0x9F, which some devices obey as
// commands.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

// On false, charset keeps the value the caller gave it.
bool PrinterCharsetNamed(std::string_view value, PrinterCharset& charset) {
  for (const std::string_view name : {"cp437", "ibm437", "437", "cp-437", "ibm-437"}) {
    if (SameIgnoringAsciiCase(value, name)) {
      charset = PrinterCharset::kCp437;
      return true;
    }
  }
  for (const std::string_view name : {"utf-8", "utf8"}) {
    if (SameIgnoringAsciiCase(value, name)) {
      charset = PrinterCharset::kUtf8;
      return true;
    }
  }
  return false;
}

PrinterCharset PrinterCharsetFromEnvironment() {
  const char* setting = std::getenv("MORVANE_PRINTER_CHARSET");
  PrinterCharset charset = PrinterCharset::kUtf8;
  if (setting == nullptr || !PrinterCharsetNamed(setting, charset)) return PrinterCharset::kUtf8;
  return charset;
}

// One invalid sequence anywhere makes the whole text be read again byte by byte as code page 437,
// its valid UTF-8 parts included.
std::string PrinterText(std::string_view utf8, PrinterCharset charset) {
  std::u32string chars;
  if (!DecodeUtf8(utf8, chars)) {
    chars.clear();
    for (const char c : utf8) chars.push_back(Cp437ToUnicode(static_cast<unsigned char>(c)));
  }
  std::string out;
  out.reserve(utf8.size());
  for (const char32_t c : chars) {
    if (IsControl(c)) {
      out += ' ';
    } else if (charset == PrinterCharset::kUtf8) {
      AppendUtf8(out, c);
    } else {
      const int b = UnicodeToCp437(c);
      // The test turns away negative results as well as codes below 0x20, which a printer could
      // take as control codes.
      out += b >= 0x20 ? static_cast<char>(b) : '?';
    }
  }
  return out;
}

// Goes through UTF-8 so that PrinterText alone deals with the target set. The infinity sign, byte
// 0xEC, becomes three bytes of UTF-8, and is a single 0xEC again when charset is kCp437.
std::string PrinterTextFromCp437(std::string_view cp437, PrinterCharset charset) {
  std::string utf8;
  for (const char c : cp437) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) utf8 += c;
    else
      AppendUtf8(utf8, b < 0x20 || b == 0x7F ? U' ' : Cp437ToUnicode(b));
  }
  return PrinterText(utf8, charset);
}

}  // namespace morvane
