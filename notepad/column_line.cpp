// The text editor's lines of screen columns (see column_line.h).
#include "notepad/column_line.h"

#include <algorithm>
#include <array>

#include "platform/text/unicode_text.h"
#include "platform/text/utf8.h"

namespace morvane::editing {
namespace {

// The one code point of a glyph's text, or 0 when it has several.
char32_t SingleCodePoint(std::string_view text) {
  std::u32string chars;
  if (!DecodeUtf8(text, chars) || chars.size() != 1) return 0;
  return chars[0];
}

}  // namespace

bool IsAsciiLine(const ColumnLine& line) {
  for (const char32_t u : line)
    if (u >= 0x80) return false;
  return true;
}

char32_t ColumnCodec::UnitOf(const CellGlyph& glyph) {
  const std::string_view text = glyph.Text();
  if (const char32_t c = SingleCodePoint(text); c != 0 && text == glyph.Shown()) return c;
  const std::string key(glyph.Shown());
  if (const auto found = ids_.find(key); found != ids_.end()) return found->second;
  const char32_t id = kFirstCluster + static_cast<char32_t>(clusters_.size());
  clusters_.push_back(glyph);
  ids_.emplace(key, id);
  return id;
}

ColumnLine ColumnCodec::FromUtf8(std::string_view utf8) {
  ColumnLine line;
  line.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    // ASCII, controls included, stays as it is, one column each.
    std::size_t end = at;
    while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80) ++end;
    for (; at < end; ++at) line.push_back(static_cast<unsigned char>(utf8[at]));
    if (at == utf8.size()) break;
    // The stretch up to the next control character, laid out as the screen
    // lays it out (a mark joins the character before it).
    while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) >= 0x20 &&
           static_cast<unsigned char>(utf8[end]) != 0x7F)
      ++end;
    std::size_t start = at;
    // The character before the stretch takes its marks along.
    if (!line.empty() && line.back() >= 0x20 && line.back() < 0x7F) {
      line.pop_back();
      --start;
    }
    for (const CellGlyph& glyph : CellsOfText(utf8.substr(start, end - start)))
      line.push_back(glyph.IsTrail() ? kTrailUnit : UnitOf(glyph));
    at = end;
  }
  return line;
}

std::string ColumnCodec::ToUtf8(const ColumnLine& line) const {
  std::string text;
  text.reserve(line.size());
  for (const char32_t u : line) {
    if (u < 0x80) {
      text.push_back(static_cast<char>(u));
    } else if (u == kTrailUnit) {
      // nothing: the wide character before it is the text
    } else if (u >= kFirstCluster) {
      const std::size_t index = u - kFirstCluster;
      if (index < clusters_.size()) text += clusters_[index].Text();
    } else {
      AppendUtf8(text, u);
    }
  }
  return text;
}

CellGlyph ColumnCodec::Glyph(char32_t unit) const {
  if (unit < 0x80) return CellGlyph(static_cast<int>(unit));  // controls as their pictures
  if (unit == kTrailUnit) return CellGlyph::Trail();
  if (unit >= kFirstCluster) {
    const std::size_t index = unit - kFirstCluster;
    return index < clusters_.size() ? clusters_[index] : CellGlyph();
  }
  std::string utf8;
  AppendUtf8(utf8, unit);
  return CellGlyph::FromGrapheme(utf8, CharColumns(unit));
}

void ColumnCodec::Glyphs(const ColumnLine& line, std::size_t from, std::size_t count,
                         std::vector<CellGlyph>& out) const {
  // The glyphs of ASCII (controls as their pictures), made once: a window
  // of text is mostly these.
  static const std::array<CellGlyph, 128> kAscii = [] {
    std::array<CellGlyph, 128> glyphs;
    for (int b = 0; b < 128; ++b) glyphs[static_cast<std::size_t>(b)] = CellGlyph(b);
    return glyphs;
  }();
  out.resize(count);
  CellGlyph* to = out.data();
  const std::size_t end = std::min(line.size(), from + count);
  std::size_t i = 0;
  for (std::size_t at = from; at < end; ++at, ++i) {
    const char32_t unit = line[at];
    to[i] = unit < 0x80 ? kAscii[unit] : Glyph(unit);
  }
  for (; i < count; ++i) to[i] = CellGlyph();
}

}  // namespace morvane::editing
