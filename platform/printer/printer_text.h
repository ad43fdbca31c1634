// The character set of the text lines sent to printer 1 (labels on
// continuous stock, the calculator's tape): UTF-8, which spoolers such as
// CUPS print with their own fonts, or, with the setting
// MORVANE_PRINTER_CHARSET=cp437 (any case; also ibm437, 437), code page 437
// bytes for a printer that takes them, each character it lacks as "?".
#pragma once

#include <string>
#include <string_view>

namespace morvane {

enum class PrinterCharset { kUtf8, kCp437 };

// The character set a value of MORVANE_PRINTER_CHARSET names, in any case:
// utf-8 (also utf8) or cp437 (also ibm437, 437); false for any other value.
bool PrinterCharsetNamed(std::string_view value, PrinterCharset& charset);

// The character set that MORVANE_PRINTER_CHARSET names; UTF-8 when it is
// unset or names no other.
PrinterCharset PrinterCharsetFromEnvironment();

// A line of UTF-8 text as printer 1 takes it. Control characters become
// blanks; text that is not valid UTF-8 goes as code page 437 bytes would.
std::string PrinterText(std::string_view utf8, PrinterCharset charset = PrinterCharsetFromEnvironment());

// A line written in code page 437 (the calculator's own texts, such as its
// infinity sign) as printer 1 takes it.
std::string PrinterTextFromCp437(std::string_view cp437,
                                 PrinterCharset charset = PrinterCharsetFromEnvironment());

}  // namespace morvane
