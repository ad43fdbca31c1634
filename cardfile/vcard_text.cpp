// vCard value escapes, line folding and name splitting.
#include "cardfile/vcard_text.h"

#include <algorithm>

#include "cardfile/exchange_text.h"

namespace morvane::exchange {

std::string EscapeText(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '\\' || c == ',' || c == ';') out += '\\';
    // A line feed or a carriage return is "\n": no raw line end ever goes
    // into a value.
    if (c == '\n' || c == '\r') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

void AppendFolded(std::string& out, std::string_view line, std::string_view eol, std::size_t whole) {
  std::size_t start = 0;
  std::size_t limit = 75;
  while (line.size() - start > limit) {
    // Never a cut inside the first whole octets: the first piece may be
    // longer for them.
    const std::size_t least = std::max(start, whole);
    std::size_t cut = std::max(start + limit, least);
    if (cut >= line.size()) break;
    while (cut > least && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    // A run of continuation bytes longer than a line (no UTF-8 at all):
    // cut after it, so that every piece moves on.
    if (cut == start) {
      cut = start + limit;
      while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) ++cut;
      if (cut >= line.size()) break;
    }
    out.append(line, start, cut - start);
    out += eol;
    out += ' ';
    start = cut;
    limit = 74;
  }
  out.append(line, start, std::string_view::npos);
  out += eol;
}

std::pair<std::string, std::string> FamilyAndGiven(std::string_view name) {
  name = Trim(name);
  const auto comma = name.find(',');
  if (comma != std::string_view::npos)
    return {std::string(Trim(name.substr(0, comma))), std::string(Trim(name.substr(comma + 1)))};
  const auto space = name.rfind(' ');
  if (space == std::string_view::npos) return {std::string(name), ""};
  return {std::string(Trim(name.substr(space + 1))), std::string(Trim(name.substr(0, space)))};
}

}  // namespace morvane::exchange
