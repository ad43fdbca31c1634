// Code page 437 <-> Unicode: the glyph each screen byte shows (0 as a blank,
// 1-31 and 127 as the standard pictures, 255 as a no-break space) and the
// byte a typed character stands for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

// The Unicode character shown for a code page 437 byte. Never a control
// character.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The code page 437 byte whose glyph is ch, or -1 when there is none.
// Printable ASCII maps to itself; U+0000 maps to 0.
int UnicodeToCp437(char32_t ch);

// Code page 437 text as the UTF-8 of the glyphs it shows.
std::string Cp437TextAsUtf8(std::string_view bytes);

// UTF-8 text as code page 437 bytes: each character whose glyph code page
// 437 has becomes that byte, any other (and a malformed byte) `missing`.
std::string Utf8TextAsCp437(std::string_view utf8, char missing);

}  // namespace morvane
