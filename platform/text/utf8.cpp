// UTF-8 encoding and strict decoding.
#include "platform/text/utf8.h"

namespace morvane {

// The lead byte holds the length mark and the top bits, and each byte after it holds six more.
// U+00FC becomes C3 BC: 0xFC >> 6 is 3, and its low six bits are 0x3C. The value of c is not
// checked here: a surrogate comes out as three bytes that DecodeUtf8 refuses.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Strict UTF-8; false on any malformed, overlong or surrogate sequence.
bool DecodeUtf8(std::string_view in, std::u32string& out) {
  // Never more characters than bytes: one sizing, then plain stores.
  out.resize(in.size());
  std::size_t o = 0;
  for (std::size_t i = 0; i < in.size();) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out[o++] = b;
      ++i;
      continue;
    }
    int n;
    char32_t c;
    if ((b & 0xE0) == 0xC0) n = 1, c = b & 0x1F;
    else if ((b & 0xF0) == 0xE0)
      n = 2, c = b & 0x0F;
    else if ((b & 0xF8) == 0xF0)
      n = 3, c = b & 0x07;
    else
      return out.clear(), false;
    // The last byte of the sequence is at i + n, so text cut off in the middle of a character
    // fails here before the loop below could read past the end. Failure leaves out empty.
    if (i + static_cast<std::size_t>(n) >= in.size()) return out.clear(), false;
    for (int k = 1; k <= n; ++k) {
      const auto cb = static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]);
      if ((cb & 0xC0) != 0x80) return out.clear(), false;
      c = (c << 6) | (cb & 0x3F);
    }
    // Indexed by n: the smallest character that needs n continuation bytes. C0 80 decodes to 0,
    // below kMin[1] = 0x80, so it is refused as overlong.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return out.clear(), false;
    out[o++] = c;
    i += static_cast<std::size_t>(n) + 1;
  }
  out.resize(o);
  return true;
}

}  // namespace morvane
