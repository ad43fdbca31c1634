// The card: ten fixed-width, blank-padded columns of code page 437 bytes,
// 256 characters in all, kept in upper case by everything that stores one.
#pragma once

#include <array>
#include <string>
#include <string_view>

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
  // field[i] is always exactly kFieldWidths[i] bytes long.
  std::array<std::string, kFieldCount> field;

  ContactRecord() { Clear(); }

  // Every field becomes blanks.
  void Clear() {
    for (int i = 0; i < kFieldCount; ++i) field[i].assign(kFieldWidths[i], ' ');
  }

  // Stores value in field i (0-based): cut to the width, padded with blanks.
  void Set(int i, std::string_view value) {
    const auto w = static_cast<std::size_t>(kFieldWidths[i]);
    field[i].assign(value.substr(0, w));
    field[i].resize(w, ' ');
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
