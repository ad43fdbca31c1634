// Pieces of vCard text shared by the writer of whole vCards and the patcher
// of synced ones: value escapes, line folding and the split of a contact
// name into family and given names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace morvane::exchange {

// vCard 3.0 text value escapes (backslash, comma, semicolon, line break).
std::string EscapeText(std::string_view utf8);

// Appends line folded at 75 octets, never inside a UTF-8 sequence nor
// inside its first whole octets, each piece ended by eol.
void AppendFolded(std::string& out, std::string_view line, std::string_view eol = "\r\n",
                  std::size_t whole = 0);

// The name split for N: "SMITH, JOHN" is family, given; "JOHN SMITH" is
// given words, then the family name.
std::pair<std::string, std::string> FamilyAndGiven(std::string_view name);

}  // namespace morvane::exchange
