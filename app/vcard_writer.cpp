// The vCard 3.0 writer: one card as a vCard block, with its values escaped
// and its lines folded.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "app/card_exchange.h"
#include "app/exchange_text.h"

namespace morvane {

namespace {

using exchange::Fnv1a;
using exchange::Trim;

// vCard 3.0 text value escapes.
std::string EscapeText(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    if (c == '\\' || c == ',' || c == ';') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// Folds a content line at 75 octets, never inside a UTF-8 sequence.
void AppendFolded(std::string& out, const std::string& line) {
  std::size_t start = 0;
  std::size_t limit = 75;
  while (line.size() - start > limit) {
    std::size_t cut = start + limit;
    while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line, start, cut - start);
    out += "\r\n ";
    start = cut;
    limit = 74;
  }
  out.append(line, start, std::string::npos);
  out += "\r\n";
}

// Writes one stored card as a vCard that the reader can turn back into the same fields. Each field
// is converted from code page 437 to UTF-8, then escaped, then folded as part of its line. Empty
// optional properties are left out.
std::string Field(const ContactRecord& card, int i) { return Cp437ToUtf8(card.Trimmed(i)); }

// The name split for N: "SMITH, JOHN" is family, given; "JOHN SMITH" is
// given words, then the family name.
std::pair<std::string, std::string> FamilyAndGiven(std::string_view name) {
  name = Trim(name);
  const auto comma = name.find(',');
  if (comma != std::string_view::npos) return {std::string(Trim(name.substr(0, comma))), std::string(Trim(name.substr(comma + 1)))};
  const auto space = name.rfind(' ');
  if (space == std::string_view::npos) return {std::string(name), ""};
  return {std::string(Trim(name.substr(space + 1))), std::string(Trim(name.substr(0, space)))};
}

}  // namespace

std::string VCardOf(const ContactRecord& card, std::int64_t id) {
  const std::string name = Field(card, 0), company = Field(card, 1);
  std::string out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  std::uint64_t h = Fnv1a(std::to_string(id));
  h = Fnv1a(card.field[0], Fnv1a("\x1f", h));
  h = Fnv1a(card.field[1], h);
  char uid[17];
  static constexpr char kHex[] = "0123456789abcdef";
  for (int k = 0; k < 16; ++k) uid[k] = kHex[(h >> (60 - 4 * k)) & 0xF];
  uid[16] = '\0';
  AppendFolded(out, "UID:morvane-" + std::to_string(id) + "-" + uid);
  // FN is required: the name, else the company, else the first value.
  std::string fn = name.empty() ? company : name;
  for (int i = 2; fn.empty() && i < kFieldCount; ++i) fn = Field(card, i);
  AppendFolded(out, "FN:" + EscapeText(fn));
  const auto [family, given] = FamilyAndGiven(name);
  AppendFolded(out, "N:" + EscapeText(family) + ";" + EscapeText(given) + ";;;");
  if (!company.empty()) AppendFolded(out, "ORG:" + EscapeText(company));
  const std::string street = Field(card, 2), city = Field(card, 3), state = Field(card, 4), zip = Field(card, 5);
  if (!(street + city + state + zip).empty())
    AppendFolded(out, "ADR:;;" + EscapeText(street) + ";" + EscapeText(city) + ";" + EscapeText(state) + ";" +
                          EscapeText(zip) + ";");
  const std::string phone1 = Field(card, 8), phone2 = Field(card, 9);
  if (!phone1.empty()) AppendFolded(out, "TEL;TYPE=VOICE,PREF:" + EscapeText(phone1));
  if (!phone2.empty()) AppendFolded(out, "TEL;TYPE=VOICE:" + EscapeText(phone2));
  const std::string c1 = Field(card, 6), c2 = Field(card, 7);
  if (!c1.empty() || !c2.empty()) AppendFolded(out, "NOTE:" + EscapeText(c2.empty() ? c1 : c1 + "\n" + c2));
  out += "END:VCARD\r\n";
  return out;
}

}  // namespace morvane
