// UTF-8: Unicode characters to bytes and back, strictly (no overlong forms,
// no surrogates), for the text files that other programs read and write.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Appends c to out as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// Strict UTF-8; false on any malformed, overlong or surrogate sequence.
bool DecodeUtf8(std::string_view in, std::u32string& out);

}  // namespace morvane
