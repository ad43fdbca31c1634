// What one screen cell shows (see cell_glyph.h).
#include "platform/text/cell_glyph.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/text/cp437.h"
#include "platform/text/unicode_text.h"
#include "platform/text/utf8.h"

namespace morvane {
namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The first character of valid UTF-8 text.
char32_t FirstChar(std::string_view utf8, std::size_t& length) {
  const auto b = static_cast<unsigned char>(utf8[0]);
  if (b < 0x80) {
    length = 1;
    return b;
  }
  length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  length = std::min(length, utf8.size());
  char32_t c = b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  return c;
}

// The glyphs longer than a cell holds in place, each stored once: a cell
// holds its number. Entries are never removed, so the text stays where it
// is; the number of different long graphemes a session shows is small.
class LongGlyphTable {
 public:
  std::uint32_t Number(std::string_view utf8) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = numbers_.find(utf8);
    if (found != numbers_.end()) return found->second;
    const auto number = static_cast<std::uint32_t>(texts_.size());
    texts_.emplace_back(utf8);
    numbers_.emplace(texts_.back(), number);
    return number;
  }
  std::string_view Text(std::uint32_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    return number < texts_.size() ? std::string_view(texts_[number]) : std::string_view();
  }

 private:
  std::mutex mutex_;
  std::deque<std::string> texts_;  // a deque: its strings never move
  std::unordered_map<std::string_view, std::uint32_t> numbers_;
};

LongGlyphTable& LongGlyphs() {
  static LongGlyphTable* table = new LongGlyphTable;  // kept to the end, for cells read at exit
  return *table;
}

}  // namespace

std::string_view CellGlyph::LongGlyph() const {
  std::uint32_t number = 0;
  std::memcpy(&number, bytes_.data(), sizeof number);
  return LongGlyphs().Text(number);
}

std::array<CellGlyph, 256> CellGlyph::ByteGlyphs() {
  std::array<CellGlyph, 256> glyphs;
  for (int b = 0; b < 256; ++b) {
    std::string utf8;
    AppendUtf8(utf8, Cp437ToUnicode(static_cast<std::uint8_t>(b)));
    CellGlyph g = FromGrapheme(utf8, 1);
    // Bytes 0 and 32 both show a blank; each reads back as itself.
    g.flags_ |= kHasByte;
    g.byte_ = static_cast<std::uint8_t>(b);
    glyphs[static_cast<std::size_t>(b)] = g;
  }
  return glyphs;
}

CellGlyph CellGlyph::FromGrapheme(std::string_view utf8, int columns) {
  CellGlyph g;
  g.size_ = 0;
  g.flags_ = 0;
  g.byte_ = 0;
  g.bytes_.fill('\0');
  if (utf8.empty()) return CellGlyph();
  std::size_t first_length = 1;
  const char32_t first = FirstChar(utf8, first_length);
  if (IsControl(first)) return CellGlyph();
  std::array<char, kMaxBytes> bytes{};
  std::size_t at = 0;
  if (columns == 0) {
    // A mark with no base of its own is drawn over a no-break space.
    static constexpr char kNoBreakSpace[] = "\xC2\xA0";
    std::memcpy(bytes.data(), kNoBreakSpace, 2);
    at = 2;
    g.flags_ |= kOnBlank;
  }
  // Whole characters only, as many as fit.
  std::size_t take = 0;
  while (take < utf8.size()) {
    std::size_t length = 1;
    FirstChar(utf8.substr(take), length);
    if (at + take + length > kMaxBytes) break;
    take += length;
  }
  std::memcpy(bytes.data() + at, utf8.data(), take);
  g.size_ = static_cast<std::uint8_t>(at + take);
  if (g.size_ <= kInlineBytes) {
    std::memcpy(g.bytes_.data(), bytes.data(), g.size_);
  } else {
    g.flags_ |= kLong;
    const std::uint32_t number = LongGlyphs().Number(std::string_view(bytes.data(), g.size_));
    std::memcpy(g.bytes_.data(), &number, sizeof number);
  }
  if (columns >= 2) g.flags_ |= kWide;
  if (take == first_length && columns <= 1) {
    const int byte = UnicodeToCp437(first);
    // Only the byte whose glyph this is (0 and 32 both show a blank: 32).
    if (byte >= 0 && Cp437ToUnicode(static_cast<std::uint8_t>(byte)) == first && byte != 0) {
      g.flags_ |= kHasByte;
      g.byte_ = static_cast<std::uint8_t>(byte);
    }
  }
  return g;
}

CellGlyph CellGlyph::Trail() {
  CellGlyph g;
  g.bytes_.fill('\0');
  g.size_ = 0;
  g.flags_ = kTrail;
  g.byte_ = 0;
  return g;
}

std::string_view CellGlyph::Text() const {
  std::string_view shown = Shown();
  if (flags_ & kOnBlank) shown.remove_prefix(2);
  return shown;
}

std::vector<CellGlyph> CellsOfText(std::string_view utf8) {
  std::vector<CellGlyph> cells;
  cells.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[at]);
    if (b < 0x80) {  // ASCII, the common case: no table look-up
      if (at + 1 >= utf8.size() || static_cast<unsigned char>(utf8[at + 1]) < 0x80) {
        // A control character shows as its code page 437 picture.
        cells.emplace_back(static_cast<int>(b));
        ++at;
        continue;
      }
    }
    // The longest valid stretch from here, taken grapheme by grapheme.
    std::size_t end = at;
    while (end < utf8.size()) {
      std::size_t length = 1;
      const auto lead = static_cast<unsigned char>(utf8[end]);
      if (lead >= 0x80) FirstChar(utf8.substr(end), length);
      if (!IsValidUtf8(utf8.substr(end, length)) || (lead >= 0x80 && length == 1)) break;
      end += length;
    }
    if (end == at) {
      static constexpr char kReplacement[] = "\xEF\xBF\xBD";
      cells.push_back(CellGlyph::FromGrapheme(kReplacement, 1));
      ++at;
      continue;
    }
    const std::string_view valid = utf8.substr(at, end - at);
    // A grapheme longer than a cell holds (a long emoji sequence, a letter
    // under many marks) goes into several cells, whole characters each, the
    // later ones drawn over blanks: nothing of the text is ever dropped.
    auto push = [&](std::string_view bytes, int columns) {
      for (bool first = true; !bytes.empty(); first = false) {
        const int cell_columns = first ? columns : 0;
        const std::size_t room = CellGlyph::kMaxBytes - (cell_columns == 0 ? 2 : 0);
        std::size_t take = 0;
        while (take < bytes.size()) {
          std::size_t length = 1;
          FirstChar(bytes.substr(take), length);
          if (take + length > room && take > 0) break;
          take += length;
        }
        cells.push_back(CellGlyph::FromGrapheme(bytes.substr(0, take), cell_columns));
        if (cell_columns == 2) cells.push_back(CellGlyph::Trail());
        bytes.remove_prefix(std::min(take, bytes.size()));
      }
    };
    for (std::size_t g_at = 0; g_at < valid.size();) {
      const Grapheme g = GraphemeAt(valid, g_at);
      g_at += g.bytes.size();
      if (g.columns == 0 && !cells.empty()) {
        // A zero-width character joins the glyph before it (a wide one
        // through its trail) when it fits there.
        CellGlyph& before = cells.back().IsTrail() ? cells[cells.size() - 2] : cells.back();
        std::string joined(before.Shown());
        if (before.Shown() == before.Text() && joined.size() + g.bytes.size() <= CellGlyph::kMaxBytes) {
          joined += g.bytes;
          before = CellGlyph::FromGrapheme(joined, before.IsWide() ? 2 : 1);
          continue;
        }
      }
      push(g.bytes, g.columns);
    }
    at = end;
  }
  return cells;
}

std::string TextOfCells(const CellGlyph* cells, std::size_t count) {
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) text += cells[i].Text();
  return text;
}

int ShownColumns(std::string_view utf8) {
  bool ascii = true;
  for (const char c : utf8) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (ascii) return static_cast<int>(utf8.size());
  return static_cast<int>(CellsOfText(utf8).size());
}

}  // namespace morvane
