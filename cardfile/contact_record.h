// The card: ten fixed-width, blank-padded columns of UTF-8 text (NFC),
// 256 screen columns in all, kept in upper case by everything that stores
// one. A field's width counts screen columns, not bytes.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "platform/text/unicode_text.h"

namespace morvane {

inline constexpr int kFieldCount = 10;

// Widths of HEADING1, HEADING2, ADDRESS, CITY, STATE, ZIP, COMMENTS,
// COMMENTS2, PHONE1, PHONE2, in column order.
inline constexpr std::array<int, kFieldCount> kFieldWidths{20, 35, 35, 20, 2, 10, 47, 47, 20, 20};

// Column names of the table and the index built on each column, in the same order.
inline constexpr std::array<std::string_view, kFieldCount> kColumnNames{
    "HEADING1", "HEADING2", "ADDRESS", "CITY", "STATE", "ZIP", "COMMENTS", "COMMENTS2", "PHONE1", "PHONE2"};
// The fields as the user knows them from the card entry form, for messages.
inline constexpr std::array<std::string_view, kFieldCount> kFieldNames{
    "Contact Name", "Company",    "Street Address", "City",     "State",
    "Zip Code",     "Comments 1", "Comments 2",     "Phone #1", "Phone #2"};
inline constexpr std::array<std::string_view, kFieldCount> kIndexNames{
    "Names", "Names2", "Street", "Town", "Area", "Zipcode", "Notes", "Notes2", "Ph1", "Ph2"};

struct ContactRecord {
  // field[i] always takes exactly kFieldWidths[i] screen columns (ASCII:
  // that many bytes).
  std::array<std::string, kFieldCount> field;

  ContactRecord() { Clear(); }

  // Every field becomes blanks.
  void Clear() {
    for (int i = 0; i < kFieldCount; ++i) field[i].assign(kFieldWidths[i], ' ');
  }

  // Stores value in field i (0-based): cut to the width, padded with blanks.
  // The cut falls between two characters (a base character with its
  // marks); a wide one that would cross the edge is left out with what
  // follows it. value must be valid UTF-8 (the card file and the exchange
  // make it so); a byte that is not is taken as one column.
  void Set(int i, std::string_view value) {
    const int w = kFieldWidths[i];
    std::string& f = field[i];
    // ASCII up to the width (and no mark after it): bytes are columns.
    const auto width = static_cast<std::size_t>(w);
    const std::size_t n = std::min(value.size(), width);
    std::size_t k = 0;
    while (k < n && static_cast<unsigned char>(value[k]) < 0x80) ++k;
    if (k == n && (value.size() <= width || static_cast<unsigned char>(value[width]) < 0x80)) {
      f.assign(value.substr(0, n));
      f.resize(width, ' ');
      return;
    }
    std::size_t at = 0;
    int columns = 0;
    while (at < value.size()) {
      const auto b = static_cast<unsigned char>(value[at]);
      if (b < 0x80) {  // ASCII, the common case: one byte, one column
        if (columns == w) break;
        ++at;
        ++columns;
        continue;
      }
      const Grapheme g = GraphemeAt(value, at);
      if (columns + g.columns > w) break;
      at += g.bytes.size();
      columns += g.columns;
    }
    f.assign(value.substr(0, at));
    f.append(static_cast<std::size_t>(w - columns), ' ');
  }

  // Field i without its trailing blanks.
  std::string_view Trimmed(int i) const {
    std::string_view v = field[i];
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
  }

  friend bool operator==(const ContactRecord&, const ContactRecord&) = default;
};

}  // namespace morvane
