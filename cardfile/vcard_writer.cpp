// The vCard 3.0 writer: one card as a vCard block, with its values escaped
// and its lines folded.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "cardfile/card_exchange.h"
#include "cardfile/card_identity.h"
#include "cardfile/exchange_text.h"
#include "cardfile/vcard_text.h"

namespace morvane {

namespace {

using exchange::AppendFolded;
using exchange::EscapeText;
using exchange::FamilyAndGiven;

std::string Field(const ContactRecord& card, int i) { return FieldUtf8(card.Trimmed(i)); }

}  // namespace

std::string VCardOf(const ContactRecord& card, std::string_view uid, std::string_view rev) {
  const std::string name = Field(card, 0), company = Field(card, 1);
  std::string out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  // A UID holding a line break or another control character is never
  // written (it could end the contact or reach a terminal).
  if (UsableUid(uid)) AppendFolded(out, "UID:" + std::string(uid));
  if (!rev.empty()) AppendFolded(out, "REV:" + std::string(rev));
  // FN is required: the name, else the company, else the first value.
  std::string fn = name.empty() ? company : name;
  for (int i = 2; fn.empty() && i < kFieldCount; ++i) fn = Field(card, i);
  AppendFolded(out, "FN:" + EscapeText(fn));
  const auto [family, given] = FamilyAndGiven(name);
  AppendFolded(out, "N:" + EscapeText(family) + ";" + EscapeText(given) + ";;;");
  if (!company.empty()) AppendFolded(out, "ORG:" + EscapeText(company));
  const std::string street = Field(card, 2), city = Field(card, 3), state = Field(card, 4),
                    zip = Field(card, 5);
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
