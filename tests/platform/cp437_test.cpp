/*
 * Checks the mapping between code page 437 bytes and Unicode in both directions: a pass over the
 * 256 byte values proves the round trip, and known pairs pin single glyphs. The way back gives -1
 * where no byte fits.
 */
#include "platform/text/cp437.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(Cp437, EveryByteShowsAPrintableGlyphThatMapsBack) {
  for (int b = 0; b < 256; ++b) {
    const char32_t g = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g <= 0x9F)) << "byte " << b << " shows a control";
    if (b == 0) continue;  // NUL shows as a blank, which maps back to 32
    // Passing for 1 to 255 also means no two of these bytes share a glyph, so 255 needs a blank
    // distinct from 32.
    EXPECT_EQ(UnicodeToCp437(g), b) << "byte " << b;
  }
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    int byte;
    char32_t glyph;
  } cases[] = {{0, U' '},        {1, U'\u263A'},   {7, U'\u2022'},   {13, U'\u266A'},  {27, U'\u2190'},
               {31, U'\u25BC'},  {65, U'A'},       {127, U'\u2302'}, {128, U'\u00C7'}, {176, U'\u2591'},
               {179, U'\u2502'}, {184, U'\u2555'}, {190, U'\u255B'}, {205, U'\u2550'}, {212, U'\u2558'},
               {213, U'\u2552'}, {219, U'\u2588'}, {225, U'\u00DF'}, {254, U'\u25A0'}, {255, U'\u00A0'}};
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(c.byte)), c.glyph) << c.byte;
  }
}

TEST(Cp437, CharactersWithoutAGlyphHaveNoByte) {
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // euro sign
  EXPECT_EQ(UnicodeToCp437(U'\u0141'), -1);  // L with stroke
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\u0085'), -1);
  // The way back is not one to one: 0xE1 is 225, which shows as U+00DF.
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);  // Greek beta types the sharp s glyph
}

}  // namespace
}  // namespace morvane
