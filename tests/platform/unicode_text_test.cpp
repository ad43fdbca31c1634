// Unicode text: upper case, NFC and screen columns as the card file and the
// screen use them.
#include "platform/text/unicode_text.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

struct UpperCase {
  const char* typed;
  const char* stored;
};

TEST(UnicodeText, RaisesEveryScriptToUpperCaseInNfc) {
  const UpperCase cases[] = {
      {"hans müller", "HANS MÜLLER"}, {"françois", "FRANÇOIS"}, {"łódź", "ŁÓDŹ"},
      {"jose\xCC\x81", "JOSÉ"},       {"straße", "STRAßE"},     {"αθήνα", "ΑΘΉΝΑ"},
      {"москва", "МОСКВА"},           {"王小明", "王小明"},     {"abc 123", "ABC 123"},
  };
  for (const UpperCase& c : cases) EXPECT_EQ(ToUpperNfc(c.typed), c.stored) << c.typed;
}

TEST(UnicodeText, InvalidUtf8IsLeftAsItIs) {
  EXPECT_FALSE(IsValidUtf8("M\x81LLER"));
  EXPECT_EQ(ToUpperNfc("m\x81ller"), "m\x81ller");
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // a surrogate
  EXPECT_TRUE(IsValidUtf8("Brötchen"));
}

TEST(UnicodeText, ColumnsCountWhatTheTerminalShows) {
  EXPECT_EQ(ColumnsOf("王小明"), 6);
  EXPECT_EQ(ColumnsOf("e\xCC\x81"), 1);
  EXPECT_EQ(GraphemeAt("e\xCC\x81x", 0).bytes.size(), 3u);
  EXPECT_EQ(ColumnsOf("ABC"), 3);
  EXPECT_EQ(CharColumns(U'\u200B'), 0);
}

}  // namespace
}  // namespace morvane
