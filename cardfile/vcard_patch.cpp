// The patcher of synced vCards: the contact's lines are found as the vCard
// reader finds them, and only those of changed fields are replaced,
// removed or added (before END:VCARD).
#include "cardfile/vcard_patch.h"

#include <array>
#include <optional>
#include <vector>

#include "cardfile/card_exchange.h"
#include "cardfile/exchange_text.h"
#include "cardfile/vcard_text.h"

namespace morvane {

namespace {

using exchange::AppendFolded;
using exchange::EscapeText;
using exchange::UpperAscii;

struct Line {
  std::size_t begin = 0, end = 0;  // the bytes of the line, folds and end included
  std::string name;                // upper case, without its group
  std::string head;                // up to the colon: group, name and parameters
  std::string value;               // unfolded, as written
  bool quoted_printable = false;
  std::optional<std::string> replacement;  // nullopt: as it was; "" removed
};

// The logical lines of text: a line beginning with a blank or a tab goes
// on the one before; a quoted-printable value ending in "=" goes on too.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t at = 0;
  auto next_physical = [&text](std::size_t from) {
    const auto nl = text.find('\n', from);
    return nl == std::string_view::npos ? text.size() : nl + 1;
  };
  auto content = [&text](std::size_t from, std::size_t to) {
    std::string_view s = text.substr(from, to - from);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
  };
  while (at < text.size()) {
    Line l;
    l.begin = at;
    std::size_t end = next_physical(at);
    std::string unfolded(content(at, end));
    for (;;) {
      if (end < text.size() && (text[end] == ' ' || text[end] == '\t')) {
        const std::size_t e = next_physical(end);
        unfolded += content(end + 1, e);
        end = e;
        continue;
      }
      break;
    }
    const std::string upper = UpperAscii(unfolded.substr(0, unfolded.find(':')));
    l.quoted_printable = upper.find("QUOTED-PRINTABLE") != std::string::npos;
    while (l.quoted_printable && !unfolded.empty() && unfolded.back() == '=' && end < text.size()) {
      unfolded.pop_back();
      const std::size_t e = next_physical(end);
      unfolded += content(end, e);
      end = e;
    }
    l.end = end;
    bool quoted = false;
    std::size_t colon = std::string::npos;
    for (std::size_t i = 0; i < unfolded.size(); ++i) {
      if (unfolded[i] == '"') quoted = !quoted;
      else if (unfolded[i] == ':' && !quoted) {
        colon = i;
        break;
      }
    }
    if (colon != std::string::npos) {
      l.head = unfolded.substr(0, colon);
      l.value = unfolded.substr(colon + 1);
      std::string name = l.head.substr(0, l.head.find(';'));
      if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
      l.name = UpperAscii(exchange::Trim(name));
    }
    lines.push_back(std::move(l));
    at = end;
  }
  return lines;
}

// The head without the parameters that described the old value's bytes.
std::string PlainHead(const std::string& head) {
  std::string out;
  std::size_t start = 0;
  bool first = true;
  while (start <= head.size()) {
    auto semi = head.find(';', start);
    if (semi == std::string::npos) semi = head.size();
    const std::string part = head.substr(start, semi - start);
    const std::string upper = UpperAscii(part);
    const bool drop = !first && (upper.rfind("ENCODING=", 0) == 0 || upper.rfind("CHARSET=", 0) == 0 ||
                                 upper == "QUOTED-PRINTABLE" || upper == "8BIT");
    if (!drop) out += (first ? "" : ";") + part;
    first = false;
    start = semi + 1;
  }
  return out;
}

// The components of a structured value, split at unescaped semicolons and
// kept as written.
std::vector<std::string> Components(const std::string& value) {
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      out.back() += value.substr(i, 2);
      ++i;
    } else if (value[i] == ';') {
      out.emplace_back();
    } else {
      out.back() += value[i];
    }
  }
  return out;
}

std::string QuotedPrintableDecoded(const std::string& v) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '=' && i + 2 < v.size() && hex(v[i + 1]) >= 0 && hex(v[i + 2]) >= 0) {
      out += static_cast<char>(hex(v[i + 1]) * 16 + hex(v[i + 2]));
      i += 2;
    } else {
      out += v[i];
    }
  }
  return out;
}

}  // namespace

std::string PatchVCard(std::string_view vcard, const ContactRecord& from, const ContactRecord& to) {
  std::vector<Line> lines = SplitLines(vcard);
  const std::string eol = vcard.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::array<bool, kFieldCount> changed{};
  for (int i = 0; i < kFieldCount; ++i) changed[static_cast<std::size_t>(i)] = from.field[i] != to.field[i];
  auto value = [&to](int i) { return FieldUtf8(to.Trimmed(i)); };

  Line *fn = nullptr, *n = nullptr, *org = nullptr, *adr = nullptr;
  std::vector<Line*> notes, tels, prefs, others;
  std::size_t end_line = lines.size();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    Line& l = lines[k];
    if (l.name == "FN" && fn == nullptr) fn = &l;
    else if (l.name == "N" && n == nullptr)
      n = &l;
    else if (l.name == "ORG" && org == nullptr)
      org = &l;
    else if (l.name == "ADR" && adr == nullptr)
      adr = &l;
    else if (l.name == "NOTE")
      notes.push_back(&l);
    else if (l.name == "TEL")
      (UpperAscii(l.head).find("PREF") != std::string::npos ? prefs : others).push_back(&l);
    else if (l.name == "END")
      end_line = k;
  }
  // The numbers in the reader's order: the preferred first.
  tels = prefs;
  tels.insert(tels.end(), others.begin(), others.end());

  std::string added;  // new lines, put before END:VCARD
  auto set = [&](Line* l, const std::string& head_if_new, const std::string& v) {
    std::string text;
    AppendFolded(text, (l != nullptr ? PlainHead(l->head) : head_if_new) + ":" + v, eol);
    if (l != nullptr) l->replacement = text;
    else
      added += text;
  };
  auto remove = [](Line* l) {
    if (l != nullptr) l->replacement = std::string();
  };

  const std::string name = value(0), company = value(1);
  if (changed[0] || (changed[1] && name.empty())) {
    set(fn, "FN", EscapeText(name.empty() ? company : name));
    if (name.empty()) {
      set(n, "N", ";;;;");
    } else {
      const auto [family, given] = exchange::FamilyAndGiven(name);
      set(n, "N", EscapeText(family) + ";" + EscapeText(given) + ";;;");
    }
  }
  if (changed[1]) {
    if (company.empty()) remove(org);
    else
      set(org, "ORG", EscapeText(company));
  }
  if (changed[2] || changed[3] || changed[4] || changed[5]) {
    std::vector<std::string> parts;
    if (adr != nullptr)
      parts = Components(adr->quoted_printable ? QuotedPrintableDecoded(adr->value) : adr->value);
    if (parts.size() < 7) parts.resize(7);
    for (int i = 2; i <= 5; ++i)
      if (changed[static_cast<std::size_t>(i)]) parts[static_cast<std::size_t>(i)] = EscapeText(value(i));
    if (changed[2]) parts[0].clear(), parts[1].clear();  // the street is the whole street now
    std::string joined;
    bool blank = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      joined += (i ? ";" : "") + parts[i];
      blank = blank && parts[i].empty();
    }
    if (blank) remove(adr);
    else
      set(adr, "ADR", joined);
  }
  if (changed[6] || changed[7]) {
    const std::string c1 = value(6), c2 = value(7);
    const std::string text = c2.empty() ? c1 : c1 + "\n" + c2;
    for (std::size_t k = 1; k < notes.size(); ++k) remove(notes[k]);
    Line* first = notes.empty() ? nullptr : notes[0];
    if (text.empty()) remove(first);
    else
      set(first, "NOTE", EscapeText(text));
  }
  for (int k = 0; k < 2; ++k) {
    if (!changed[static_cast<std::size_t>(8 + k)]) continue;
    Line* l = static_cast<std::size_t>(k) < tels.size() ? tels[static_cast<std::size_t>(k)] : nullptr;
    const std::string v = value(8 + k);
    if (v.empty()) {
      remove(l);
      continue;
    }
    const bool uri = l != nullptr && l->value.rfind("tel:", 0) == 0;
    set(l, k == 0 && tels.empty() ? "TEL;TYPE=VOICE,PREF" : "TEL;TYPE=VOICE",
        (uri ? "tel:" : "") + EscapeText(v));
  }

  std::string out;
  out.reserve(vcard.size() + added.size() + 64);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k == end_line) out += added;
    const Line& l = lines[k];
    if (l.replacement) out += *l.replacement;
    else
      out.append(vcard.substr(l.begin, l.end - l.begin));
  }
  if (end_line == lines.size()) out += added;
  return out;
}

}  // namespace morvane
