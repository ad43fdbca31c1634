// What a card's field holds: UTF-8 in NFC, raised to upper case, without
// control characters. Made from whatever a value in the card file is: text
// this program or another client stored, a number, or the code page 437
// bytes the earlier version of the card file kept.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Code page 437 bytes (the earlier card file's form) as card text: each
// byte as the glyph the desk showed for it (0 as a blank, 1-31 and 127 as
// their pictures), raised.
std::string CardTextFromCp437(std::string_view bytes);

// A stored value as card text: valid UTF-8 with its control characters as
// blanks, in NFC and raised; anything else is taken as code page 437 bytes.
// Text that is card text already comes back unchanged.
std::string CardTextOf(std::string_view stored);
// The same in place; printable upper-case ASCII (most cards) is left as it
// is without a copy.
void MakeCardText(std::string& value);

// Card text as the earlier card file's code page 437 bytes (for a seek in a
// file of the earlier version that may only be read): "?" for what code
// page 437 has not.
std::string Cp437BytesOf(std::string_view card_text);

// A BLOB another program stored: UTF-8 when it is valid UTF-8 with a letter
// beyond ASCII in it, else code page 437 bytes as the desk always showed
// them.
std::string CardTextOfBlob(std::string_view bytes);

}  // namespace morvane
