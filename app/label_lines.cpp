// The six printed lines of a mailing label.
#include "app/label_lines.h"

#include <string_view>

namespace morvane {
namespace {

enum Column { kName, kCompany, kAddress, kCity, kState, kZip };

// The field as printed: control bytes (C0, DEL) as blanks, then without
// its trailing blanks.
std::string Printed(const ContactRecord& card, int column) {
  std::string text = card.field[column];
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::vector<std::string> MailingLabelLines(const ContactRecord& card) {
  const std::string company = Printed(card, kCompany);
  const bool no_company = company.find_first_not_of(' ') == std::string::npos;
  std::vector<std::string> lines;
  lines.emplace_back();
  lines.push_back(Printed(card, kName));
  if (!no_company) lines.push_back(company);
  lines.push_back(Printed(card, kAddress));
  lines.push_back(Printed(card, kCity) + ", " + Printed(card, kState) + "  " + Printed(card, kZip));
  if (no_company) lines.emplace_back();
  lines.emplace_back();
  return lines;
}

}  // namespace morvane
