// libFuzzer target for the vCard reader and patcher together: the input's
// first bytes say which card fields change and to what, the rest is a
// contact's vCard. Whatever the reader takes as one contact is patched with
// the changed fields and read again; the fields read back must be the
// changed card's, and the patch must end (no line folded forever).
// Built by script/fuzz.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cardfile/contact_record.h"
#include "cardfile/imported_card.h"
#include "cardfile/vcard_patch.h"
#include "cardfile/vcard_reader.h"

namespace {

// Values a desk edit can store (upper case, UTF-8), each made
// distinct per field by its last character.
constexpr std::string_view kValues[] = {"",
                                        "X",
                                        "NEW VALUE",
                                        "A,B;C\\D",
                                        "ÜÖß MÜNCHEN",
                                        "+1 555 0100",
                                        "TWO  BLANKS",
                                        "LONG VALUE THAT GOES ON AND ON PAST ANY FIELD WIDTH THERE IS",
                                        "DR. ANN LEE JR."};

bool ReadBack(std::string_view text, morvane::ContactRecord& card, int* numbers = nullptr) {
  morvane::exchange::RawCard raw;
  morvane::exchange::VCardLayout layout;
  std::string error, work;
  if (!morvane::exchange::ReadOneVCard(text, raw, layout, error)) return false;
  morvane::exchange::Convert(raw, work);
  card = raw.card;
  if (numbers != nullptr)
    for (const auto& line : layout.lines) *numbers += line.name == "TEL";
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint16_t which = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
  const std::uint8_t value_seed = data[2];
  const std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);
  morvane::ContactRecord from;
  int numbers = 0;
  if (!ReadBack(text, from, &numbers)) return 0;
  morvane::ContactRecord to = from;
  for (int i = 0; i < morvane::kFieldCount; ++i) {
    if ((which >> i & 1) == 0) continue;
    std::string v(kValues[(value_seed + i) % (sizeof kValues / sizeof kValues[0])]);
    if (!v.empty()) v += static_cast<char>('0' + i);
    to.Set(i, v);
  }
  const std::string patched = morvane::PatchVCard(text, from, to);
  morvane::ContactRecord back;
  if (!ReadBack(patched, back)) {
    std::fprintf(stderr, "the patched vCard no longer reads:\n%s\n", patched.c_str());
    std::abort();
  }
  // A vCard's numbers have no places: a second number alone comes back as
  // the first, and a third one of the file (not on the card) may move up
  // into a place left empty. But every number of the card comes back, and
  // (where every number of the file was on the card) no number taken off
  // the card does.
  for (int i = 8; i < 10; ++i) {
    const std::string_view want = to.Trimmed(i);
    const bool back_has = want.empty() || back.Trimmed(8) == want || back.Trimmed(9) == want;
    const std::string_view got = back.Trimmed(i);
    const int on_card = !from.Trimmed(8).empty() + !from.Trimmed(9).empty();
    const bool removed_back = numbers <= on_card && !got.empty() && got != to.Trimmed(8) &&
                              got != to.Trimmed(9) && (got == from.Trimmed(8) || got == from.Trimmed(9));
    if (!back_has || removed_back) {
      std::fprintf(
          stderr,
          "the numbers read back (%.*s | %.*s) are not the card's (%.*s | %.*s, were %.*s | %.*s):\n%s\n",
          static_cast<int>(back.Trimmed(8).size()), back.Trimmed(8).data(),
          static_cast<int>(back.Trimmed(9).size()), back.Trimmed(9).data(),
          static_cast<int>(to.Trimmed(8).size()), to.Trimmed(8).data(),
          static_cast<int>(to.Trimmed(9).size()), to.Trimmed(9).data(),
          static_cast<int>(from.Trimmed(8).size()), from.Trimmed(8).data(),
          static_cast<int>(from.Trimmed(9).size()), from.Trimmed(9).data(), patched.c_str());
      std::abort();
    }
  }
  for (int i = 0; i < 8; ++i) {
    if (back.Trimmed(i) == to.Trimmed(i)) continue;
    std::fprintf(stderr, "field %d reads back as \"%.*s\", not \"%.*s\":\n%s\n", i,
                 static_cast<int>(back.Trimmed(i).size()), back.Trimmed(i).data(),
                 static_cast<int>(to.Trimmed(i).size()), to.Trimmed(i).data(), patched.c_str());
    std::abort();
  }
  return 0;
}
