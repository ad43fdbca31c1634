/*
 * Converts between code page 437 bytes and Unicode with two forward tables, and a reverse table
 * that is sorted on first use and searched by code point. The reverse lookup also accepts
 * look-alike characters, so a byte it returns may show a different code point from the one asked
 * for. A caller that needs an exact match converts the byte back and compares. The two text
 * functions leave ASCII as it is, control characters included, and use the tables for the rest.
 */
#include "platform/text/cp437.h"

#include "platform/text/utf8.h"

#include <algorithm>
#include <array>
#include <utility>

namespace morvane {
namespace {

// Indexed by the byte itself. Entry 0 is a plain space, so the reverse table leaves it out and a
// space maps back to 32.
constexpr std::array<char32_t, 32> kLow = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Eight code points a row, as the bytes go (clang-format keeps its hands off).
// clang-format off
constexpr std::array<char32_t, 128> kHigh = {
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 0xD0
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};
// clang-format on

// Characters that are commonly typed for a code page 437 glyph of another
// code point (Greek beta and mu, the ohm sign, the N-ary sum).
constexpr std::array<std::pair<char32_t, std::uint8_t>, 5> kAliases = {
    {{U'\u03B2', 0xE1}, {U'\u03BC', 0xE6}, {U'\u2126', 0xEA}, {U'\u2211', 0xE4}, {U'\u2208', 0xEE}}};

using ReverseTable = std::array<std::pair<char32_t, std::uint8_t>, 31 + 1 + 128 + kAliases.size()>;

// Fills all 31 + 1 + 128 + 5 = 165 entries. The array's size must follow these loops, since an
// unfilled entry would stay as a false mapping for U+0000.
ReverseTable BuildReverse() {
  ReverseTable t{};
  std::size_t n = 0;
  for (int b = 1; b < 32; ++b) t[n++] = {kLow[b], static_cast<std::uint8_t>(b)};
  t[n++] = {U'\u2302', 127};
  for (int b = 0; b < 128; ++b) t[n++] = {kHigh[b], static_cast<std::uint8_t>(0x80 + b)};
  for (const auto& a : kAliases) t[n++] = a;
  // Pairs sort by code point first, the order the binary search in UnicodeToCp437 depends on.
  std::sort(t.begin(), t.end());
  return t;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte < 127) return byte;
  if (byte == 127) return U'\u2302';
  // Byte 0xE1 reads entry 97, U+00DF.
  return kHigh[byte - 0x80];
}

int UnicodeToCp437(char32_t ch) {
  if (ch >= 32 && ch < 127) return static_cast<int>(ch);
  if (ch == 0) return 0;
  // Built once, on the first call that gets past the ASCII and zero checks.
  static const ReverseTable table = BuildReverse();
  auto it =
      std::lower_bound(table.begin(), table.end(), ch, [](const auto& e, char32_t c) { return e.first < c; });
  // U+03B2 is found through its alias and gives 0xE1, although that byte shows U+00DF.
  if (it != table.end() && it->first == ch) return it->second;
  return -1;
}

std::string Cp437TextAsUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char b : bytes) {
    const auto byte = static_cast<std::uint8_t>(b);
    // Low bytes are copied, not turned into pictures, so a newline (byte 10) stays a line break.
    if (byte < 0x80) {
      out.push_back(b);
    } else {
      AppendUtf8(out, Cp437ToUnicode(byte));
    }
  }
  return out;
}

std::string Utf8TextAsCp437(std::string_view utf8, char missing) {
  std::string out;
  out.reserve(utf8.size());
  std::u32string chars;
  // One failed decode sends the whole text through byte by byte: even a well-formed two-byte
  // character in it then becomes two `missing`.
  if (!DecodeUtf8(utf8, chars)) {
    for (const char b : utf8) out.push_back(static_cast<std::uint8_t>(b) < 0x80 ? b : missing);
    return out;
  }
  for (const char32_t c : chars) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    const int byte = UnicodeToCp437(c);
    // The lower bound keeps pictures such as U+2665 (byte 3) from turning into control bytes; the
    // round trip turns away aliases, so U+03B2 gives `missing`, not 0xE1.
    out.push_back(byte >= 0x80 && Cp437ToUnicode(static_cast<std::uint8_t>(byte)) == c ? static_cast<char>(byte)
                                                                                        : missing);
  }
  return out;
}

}  // namespace morvane
