// The patcher of synced vCards: the contact is read by the vCard reader
// itself, which tells the lines each field was taken from (VCardLayout);
// only those lines of the fields that changed are replaced, removed or
// added (before END:VCARD), and every other byte stays as it was.
#include "cardfile/vcard_patch.h"

#include <array>
#include <optional>
#include <vector>

#include "cardfile/card_exchange.h"
#include "cardfile/exchange_text.h"
#include "cardfile/vcard_lines.h"
#include "cardfile/vcard_reader.h"
#include "cardfile/vcard_text.h"
#include "platform/text/utf8.h"

namespace morvane {

namespace {

using exchange::AppendFolded;
using exchange::ContentLine;
using exchange::UpperAscii;
using exchange::VCardLayout;

// The head (group, name, parameters) without what described the old
// value's bytes: its encoding and character set.
std::string PlainHead(std::string_view head) {
  std::string out;
  std::size_t start = 0;
  bool first = true;
  bool quoted = false;
  for (std::size_t i = 0; i <= head.size(); ++i) {
    if (i < head.size() && head[i] == '"') quoted = !quoted;
    if (i < head.size() && (head[i] != ';' || quoted)) continue;
    const std::string_view part = head.substr(start, i - start);
    // Read as the reader reads a parameter: quotes taken out.
    std::string bare;
    for (const char c : part)
      if (c != '"') bare += c;
    const auto eq = bare.find('=');
    const std::string upper = UpperAscii(exchange::Trim(std::string_view(bare).substr(0, eq)));
    const bool drop = !first && (eq != std::string::npos ? upper == "ENCODING" || upper == "CHARSET"
                                                         : upper == "QUOTED-PRINTABLE" || upper == "BASE64" ||
                                                               upper == "8BIT" || upper == "7BIT");
    if (!drop) {
      if (!first) out += ';';
      out += part;
    }
    first = false;
    start = i + 1;
  }
  return out;
}

// The head of a content line as written: up to its first colon outside
// quotes, folds undone.
std::string HeadOf(std::string_view raw) {
  std::string unfolded;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r' || c == '\n') {
      while (i + 1 < raw.size() && (raw[i + 1] == '\r' || raw[i + 1] == '\n')) ++i;
      if (i + 1 < raw.size() && (raw[i + 1] == ' ' || raw[i + 1] == '\t')) ++i;
      continue;
    }
    unfolded += c;
  }
  bool quoted = false;
  for (std::size_t i = 0; i < unfolded.size(); ++i) {
    if (unfolded[i] == '"') quoted = !quoted;
    else if (unfolded[i] == ':' && !quoted)
      return unfolded.substr(0, i);
  }
  return unfolded;
}

bool PlainAscii(std::string_view v) {
  for (const char c : v)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  return true;
}

class Patcher {
 public:
  Patcher(std::string_view vcard, const VCardLayout& layout) : text_(vcard), layout_(layout) {
    v21_ = layout.version == "2.1";
    // The contact's own line end.
    const std::size_t first_end = layout.lines.empty() ? 0 : layout.lines[0].end;
    const std::string_view head = vcard.substr(0, first_end);
    if (head.size() >= 2 && head.substr(head.size() - 2) == "\r\n") eol_ = "\r\n";
    else if (!head.empty() && head.back() == '\r')
      eol_ = "\r";
    replacement_.resize(layout.lines.size());
  }

  // A value escaped for the contact's version: 3.0 and 4.0 escape
  // backslash, comma, semicolon and line breaks; 2.1 only backslash and
  // semicolon (a line break stays as it is, and goes into quoted-printable).
  std::string Escape(std::string_view utf8) const {
    if (!v21_) return exchange::EscapeText(utf8);
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const char c = utf8[i];
      if (c == '\\' || c == ';') out += '\\';
      out += c;
    }
    return out;
  }

  // Line at (npos: a new line with head_if_new) is to hold value (already
  // escaped).
  void Set(std::size_t at, const std::string& head_if_new, const std::string& value) {
    const std::string head =
        at != VCardLayout::npos ? PlainHead(HeadOf(Raw(layout_.lines[at]))) : head_if_new;
    std::string text;
    if (v21_ && !PlainAscii(value)) {
      // 2.1 has no UTF-8 by default: the character set said, and the bytes
      // in quoted-printable.
      const std::string start = head + ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
      text = start + exchange::EncodeQuotedPrintable(value, start.size(), eol_) + eol_;
    } else {
      // The head whole on the first line: vCard 2.1 binary data goes on
      // over the lines after it that hold no colon.
      AppendFolded(text, head + ":" + value, eol_, head.size() + 1);
    }
    if (at != VCardLayout::npos) replacement_[at] = std::move(text);
    else
      added_ += text;
  }
  void Remove(std::size_t at) {
    if (at != VCardLayout::npos) replacement_[at] = std::string();
  }
  // Takes the value of a property read from its first line only: the line
  // goes, or, where a further line of the same name would take its place
  // when read again, stays with an empty value.
  void Clear(std::size_t at, const std::string& empty) {
    if (at == VCardLayout::npos) return;
    for (std::size_t k = at + 1; k < layout_.lines.size(); ++k)
      if (layout_.lines[k].name == layout_.lines[at].name) return Set(at, "", empty);
    Remove(at);
  }

  std::string Result() const {
    std::string out;
    out.reserve(text_.size() + added_.size() + 64);
    std::size_t pos = 0;
    bool added = false;
    for (std::size_t k = 0; k < layout_.lines.size(); ++k) {
      const ContentLine& l = layout_.lines[k];
      out.append(text_.substr(pos, l.begin - pos));  // blank lines between
      if (k == layout_.end) {
        out += added_;
        added = true;
      }
      if (replacement_[k]) out += *replacement_[k];
      else
        out.append(Raw(l));
      pos = l.end;
    }
    if (!added && !added_.empty()) {
      // A contact whose last line has no end: one is added before the lines.
      if (pos > 0 && text_[pos - 1] != '\n' && text_[pos - 1] != '\r') out += eol_;
      out += added_;
    }
    out.append(text_.substr(pos));
    return out;
  }

  std::string_view Raw(const ContentLine& l) const { return text_.substr(l.begin, l.end - l.begin); }
  bool V21() const { return v21_; }

 private:
  std::string_view text_;
  const VCardLayout& layout_;
  bool v21_ = false;
  std::string eol_ = "\n";
  std::vector<std::optional<std::string>> replacement_;
  std::string added_;
};

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// N for a name edited at the desk: each part of the old N that the name
// still holds (its words, in order, without regard to case) is kept as it
// was spelt; the words left over give the family name (the last of them)
// and the given names, where the old parts no longer stand.
std::array<std::string, 5> NameParts(const std::string& name, const std::vector<std::string>& old) {
  std::array<std::string, 5> parts;
  std::vector<std::string> words = Words(UpperAscii(name));
  std::vector<bool> used(words.size(), false);
  // Prefix and suffix first, then the family, given and further names.
  for (const std::size_t p :
       {std::size_t{3}, std::size_t{4}, std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
    if (p >= old.size()) continue;
    const std::vector<std::string> want = Words(UpperAscii(old[p]));
    if (want.empty() || want.size() > words.size()) continue;
    for (std::size_t at = 0; at + want.size() <= words.size(); ++at) {
      bool match = true;
      for (std::size_t k = 0; k < want.size() && match; ++k)
        match = !used[at + k] && words[at + k] == want[k];
      if (!match) continue;
      for (std::size_t k = 0; k < want.size(); ++k) used[at + k] = true;
      parts[p] = old[p];
      break;
    }
  }
  std::vector<std::string> rest;
  for (std::size_t k = 0; k < words.size(); ++k)
    if (!used[k]) rest.push_back(words[k]);
  if (!rest.empty() && parts[0].empty()) {
    parts[0] = rest.back();
    rest.pop_back();
  }
  for (const auto& w : rest) parts[1] += (parts[1].empty() ? "" : " ") + w;
  return parts;
}

// True when the reader, finding c1 + " " + c2 as one note line, breaks it
// back into c1 (COMMENTS) and c2 (COMMENTS2).
bool WrapsBack(const std::string& c1, const std::string& c2) {
  std::u32string joined;
  if (!DecodeUtf8(c1 + " " + c2, joined)) return false;
  const auto w = static_cast<std::size_t>(kFieldWidths[6]);
  if (joined.size() <= w) return false;
  std::size_t cut = joined.rfind(U' ', w);
  if (cut == std::u32string::npos || cut == 0) cut = w;
  const auto kept = joined.find_first_not_of(U' ', cut);
  std::u32string first = joined.substr(0, cut),
                 rest = kept == std::u32string::npos ? U"" : joined.substr(kept);
  std::u32string want1, want2;
  return DecodeUtf8(c1, want1) && DecodeUtf8(c2, want2) && first == want1 && rest == want2;
}

}  // namespace

std::string PatchVCard(std::string_view vcard, const ContactRecord& from, const ContactRecord& to) {
  exchange::RawCard raw;
  VCardLayout layout;
  std::string error;
  if (!exchange::ReadOneVCard(vcard, raw, layout, error) || layout.end == VCardLayout::npos)
    return std::string(vcard);
  Patcher patch(vcard, layout);
  std::array<bool, kFieldCount> changed{};
  for (int i = 0; i < kFieldCount; ++i) changed[static_cast<std::size_t>(i)] = from.field[i] != to.field[i];
  auto value = [&to](int i) { return FieldUtf8(to.Trimmed(i)); };

  const std::string name = value(0), company = value(1);
  if (changed[0] || (changed[1] && name.empty())) {
    patch.Set(layout.fn, "FN", patch.Escape(name.empty() ? company : name));
    if (name.empty()) {
      patch.Set(layout.n, "N", ";;;;");
    } else {
      std::vector<std::string> old = layout.n_parts;
      if (layout.n == VCardLayout::npos) {
        const auto [family, given] = exchange::FamilyAndGiven(name);
        old = {family, given};
      }
      const auto parts = NameParts(name, old);
      std::string n;
      for (std::size_t i = 0; i < parts.size(); ++i) n += (i ? ";" : "") + patch.Escape(parts[i]);
      patch.Set(layout.n, "N", n);
    }
  }
  if (changed[1]) {
    if (company.empty()) patch.Clear(layout.org, "");
    else
      patch.Set(layout.org, "ORG", patch.Escape(company));
  }
  if (changed[2] || changed[3] || changed[4] || changed[5]) {
    std::vector<std::string> parts = layout.adr_parts;
    if (parts.size() < 7) parts.resize(7);
    for (int i = 2; i <= 5; ++i)
      if (changed[static_cast<std::size_t>(i)]) parts[static_cast<std::size_t>(i)] = value(i);
    // The street is the whole street now, where the PO box or extended
    // address stood for it; a street taken away takes them along (they
    // would stand for it when read again).
    if (changed[2] && (to.Trimmed(2).empty() || parts[2].empty() == false) &&
        (layout.adr_parts.size() <= 2 || layout.adr_parts[2].empty() || to.Trimmed(2).empty()))
      parts[0].clear(), parts[1].clear();
    std::string joined;
    bool blank = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      joined += (i ? ";" : "") + patch.Escape(parts[i]);
      blank = blank && parts[i].empty();
    }
    if (blank) patch.Clear(layout.adr, ";;;;;;");
    else
      patch.Set(layout.adr, "ADR", joined);
  }
  if (changed[6] || changed[7]) {
    const std::string c1 = value(6), c2 = value(7);
    // One long line that went on into COMMENTS2 is one line again.
    const std::string line_break = patch.V21() ? "\r\n" : "\n";  // 2.1 writes CR LF in a value
    const std::string text =
        c2.empty() ? c1 : c1 + (layout.note_wrapped && WrapsBack(c1, c2) ? " " : line_break) + c2;
    const std::size_t first = layout.notes.empty() ? VCardLayout::npos : layout.notes[0];
    for (std::size_t k = 1; k < layout.notes.size(); ++k) patch.Remove(layout.notes[k]);
    if (text.empty()) patch.Remove(first);
    else
      patch.Set(first, "NOTE", patch.Escape(text));
  }
  for (int k = 0; k < 2; ++k) {
    if (!changed[static_cast<std::size_t>(8 + k)]) continue;
    const std::size_t at = layout.tel[k];
    const std::string v = value(8 + k);
    if (v.empty()) {
      patch.Remove(at);
      continue;
    }
    const bool uri = at != VCardLayout::npos && layout.lines[at].value.rfind("tel:", 0) == 0;
    const char* head = k == 0 ? (patch.V21() ? "TEL;VOICE;PREF" : "TEL;TYPE=VOICE,PREF")
                              : (patch.V21() ? "TEL;VOICE" : "TEL;TYPE=VOICE");
    patch.Set(at, head, (uri ? "tel:" : "") + patch.Escape(v));
  }
  return patch.Result();
}

}  // namespace morvane
