// Small text helpers of the card exchange.
#include "cardfile/exchange_text.h"

#include "platform/text/utf8.h"

namespace morvane::exchange {

// Stateless helpers for text handled as bytes. Case and blank handling change only ASCII, so UTF-8
// passes through without decoding. For display, ShownInReport judges the text as a whole, while
// Escaped walks it sequence by sequence, so that one bad byte does not spoil the rest.
std::string UpperAscii(std::string_view s) {
  std::string u(s);
  for (auto& c : u) c = AsciiUpper(c);
  return u;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// The result points into the caller's text, which must outlive it.
std::string_view Trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

namespace {

// Characters that change the terminal or the order text is shown in.
bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Highest digit first; bits beyond the given number of digits are lost.
void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  for (int d = digits - 1; d >= 0; --d) out += kHex[(value >> (4 * d)) & 0xF];
}

}  // namespace

std::string ShownInReport(std::string_view text) {
  std::u32string chars;
  if (!DecodeUtf8(text, chars)) {
    // Starts over byte by byte, so a two-byte character in broken text becomes two "?".
    chars.clear();
    for (const char c : text) chars += static_cast<unsigned char>(c) < 0x80 ? char32_t(c) : U'?';
  }
  std::string out;
  for (const char32_t c : chars) AppendUtf8(out, c < 0x20 || (c >= 0x7F && c < 0xA0) ? U'?' : c);
  return out;
}

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // One UTF-8 sequence, checked strictly.
    std::size_t n = 0;
    char32_t c = b;
    if (b >= 0xC2 && b < 0xE0) n = 1, c = b & 0x1F;
    else if (b >= 0xE0 && b < 0xF0)
      n = 2, c = b & 0x0F;
    else if (b >= 0xF0 && b < 0xF5)
      n = 3, c = b & 0x07;
    bool valid = b < 0x80;
    if (n > 0 && i + n < text.size()) {
      valid = true;
      for (std::size_t k = 1; valid && k <= n; ++k) {
        const auto cb = static_cast<unsigned char>(text[i + k]);
        valid = (cb & 0xC0) == 0x80;
        c = (c << 6) | (cb & 0x3F);
      }
      static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
      // Refuses overlong forms, surrogates and values beyond Unicode.
      valid = valid && c >= kMin[n] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    }
    if (!valid) {
      // Only one byte is passed over, so a good character right after a broken start is kept.
      AppendHex(out, "\\x", b, 2);
      ++i;
      continue;
    }
    if (IsControl(c)) {
      if (c < 0x80) AppendHex(out, "\\x", static_cast<unsigned>(c), 2);
      else
        AppendHex(out, "\\u", static_cast<unsigned>(c), 4);
    } else {
      out.append(text, i, n + 1);
    }
    i += n + 1;
  }
  return out;
}

std::string AtLine(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// Passing a result as h continues the hash: "a" then "b" gives the same as "ab".
std::uint64_t Fnv1a(std::string_view s, std::uint64_t h) {
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace morvane::exchange
