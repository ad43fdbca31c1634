// The vCard reader.
#include "cardfile/vcard_reader.h"

#include <array>
#include <cstdint>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "cardfile/exchange_text.h"
#include "cardfile/input_lines.h"
#include "cardfile/vcard_lines.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace morvane::exchange {

namespace {

using namespace std::string_view_literals;

// Windows-1252 in 0x80-0x9F; elsewhere it agrees with ISO 8859-1.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

enum class Charset { kUtf8, kLatin1, kCp1252, kCp437, kUnknown };

Charset CharsetNamed(std::string_view name) {
  const std::string n = UpperAscii(Trim(name));
  if (n == "UTF-8" || n == "UTF8") return Charset::kUtf8;
  if (n == "US-ASCII" || n == "ASCII") return Charset::kUtf8;
  if (n == "ISO-8859-1" || n == "ISO8859-1" || n == "LATIN1" || n == "LATIN-1") return Charset::kLatin1;
  if (n == "WINDOWS-1252" || n == "CP1252") return Charset::kCp1252;
  if (n == "IBM437" || n == "CP437" || n == "IBM-437") return Charset::kCp437;
  return Charset::kUnknown;
}

bool DecodeCharset(std::string_view in, Charset cs, std::u32string& out) {
  if (cs == Charset::kUtf8) return DecodeUtf8(in, out);
  out.clear();
  for (char ch : in) {
    const auto b = static_cast<unsigned char>(ch);
    if (cs == Charset::kCp437) out += b < 0x20 || b == 0x7F ? char32_t{b} : Cp437ToUnicode(b);
    else if (cs == Charset::kCp1252 && b >= 0x80 && b < 0xA0)
      out += kCp1252High[b - 0x80];
    else
      out += b;
  }
  return true;
}

bool IsQuotedPrintable(const ContentLine& cl) { return cl.quoted_printable; }
bool IsBinary(const ContentLine& cl) { return cl.binary; }

std::string Unescape(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      const char n = v[++i];
      out += (n == 'n' || n == 'N') ? '\n' : n;
    } else {
      out += v[i];
    }
  }
  return out;
}

// BASE64 (RFC 4648) with blanks and line breaks passed over and the padding
// optional; false on any other character.
bool DecodeBase64(std::string_view v, std::string& out) {
  out.clear();
  std::uint32_t bits = 0;
  int count = 0;
  bool padded = false;
  for (const char c : v) {
    int d;
    if (c >= 'A' && c <= 'Z') d = c - 'A';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      d = c - '0' + 52;
    else if (c == '+')
      d = 62;
    else if (c == '/')
      d = 63;
    else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
      continue;
    else if (c == '=') {
      padded = true;
      continue;
    } else
      return false;
    if (padded) return false;  // data after the padding
    bits = (bits << 6) | static_cast<std::uint32_t>(d);
    if (++count == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      count = 0;
    }
  }
  if (count == 1) return false;
  if (count == 2) out += static_cast<char>(bits >> 4);
  if (count == 3) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>(bits >> 2);
  }
  return true;
}

// A list of values whose buffers are kept from card to card.
class Parts {
 public:
  void clear() { count_ = 0; }
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  std::u32string& add() {
    if (count_ == items_.size()) items_.emplace_back();
    std::u32string& s = items_[count_++];
    s.clear();
    return s;
  }
  const std::u32string& operator[](std::size_t i) const { return items_[i]; }

 private:
  std::vector<std::u32string> items_;
  std::size_t count_ = 0;
};

class VCardReader {
 public:
  VCardReader(std::istream& in, const CardSink& sink, std::string& error, VCardLayout* layout = nullptr,
              std::size_t block = 1 << 20)
      : src_(in, block), sink_(sink), error_(error), layout_(layout) {}

  bool Run() {
    ContentLine cl;
    bool in_card = false;
    int begin_line = 0;
    while (NextLogical(cl)) {
      if (!in_card) {
        if (cl.name == "BEGIN"sv && SameText(Trim(cl.value), "VCARD")) {
          in_card = true;
          begin_line = cl.line;
          StartCard(cl.line);
          Keep(cl);
          continue;
        }
        return Fail(cl.line, "\"BEGIN:VCARD\" expected");
      }
      if (cl.name == "BEGIN"sv) return Fail(cl.line, "a vCard inside a vCard (END:VCARD missing before it?)");
      if (cl.name == "END"sv) {
        if (!SameText(Trim(cl.value), "VCARD")) return Fail(cl.line, "\"END:VCARD\" expected");
        in_card = false;
        if (layout_ != nullptr) layout_->end = Keep(cl);
        if (!FinishCard()) return false;
        continue;
      }
      line_index_ = Keep(cl);
      if (!Take(cl)) return false;
    }
    if (!error_.empty()) return false;
    if (src_.Failed()) return Fail(src_.Number(), "the file cannot be read");
    if (in_card) return Fail(begin_line, "this vCard has no END:VCARD");
    return true;
  }

 private:
  // The line in the layout of the contact, if one is kept; its index.
  std::size_t Keep(const ContentLine& cl) {
    if (layout_ == nullptr) return 0;
    layout_->lines.push_back(cl);
    return layout_->lines.size() - 1;
  }

  bool Fail(int line, const std::string& what) {
    error_ = AtLine(line, what);
    return false;
  }

  // The next content line, unfolded; blank lines are passed over.
  bool NextLogical(ContentLine& cl) {
    std::string& text = text_;
    do {
      if (!src_.Next(text)) return false;
    } while (Trim(text).empty());
    const int line = src_.Number();
    cl.begin = src_.Begin();
    if (text[0] == ' ' || text[0] == '\t') return Fail(line, "a continued line with no line before it");
    // Folded lines: a line that starts with a blank or a tab continues.
    for (const std::string* next;
         (next = src_.Peek()) != nullptr && !next->empty() && ((*next)[0] == ' ' || (*next)[0] == '\t');) {
      src_.Next(more_);
      text.append(more_, 1);
    }
    if (!ParseContentLine(text, cl)) return Fail(line, "not a vCard line (NAME:value expected)");
    cl.end = src_.End();
    cl.line = line;
    // Quoted-printable soft line breaks: a value ending in "=" goes on.
    if (IsQuotedPrintable(cl)) {
      while (!cl.value.empty() && cl.value.back() == '=') {
        std::string more;
        if (!src_.Next(more)) break;
        cl.value.pop_back();
        cl.value += more;
        cl.end = src_.End();
      }
    }
    // vCard 2.1 binary data may go on over lines that are not indented,
    // up to a blank line or a line with a colon (the next property); an
    // indented line among them goes on with the data whatever it holds,
    // blanks alone included (it continues the line before it, and could
    // start no property).
    if (IsBinary(cl) && version_ == "2.1"sv) {
      for (const std::string* next; (next = src_.Peek()) != nullptr && !next->empty();) {
        const bool indented = (*next)[0] == ' ' || (*next)[0] == '\t';
        if (!indented && (Trim(*next).empty() || next->find(':') != std::string::npos)) break;
        src_.Next(more_);
        cl.value += Trim(more_);
        cl.end = src_.End();
      }
    }
    return true;
  }

  void StartCard(int line) {
    for (auto& v : card_.value) v.clear();
    card_.not_kept.clear();
    card_.line = line;
    card_.uid.clear();
    card_.name_may_be_company = false;
    has_fn_ = false;
    n_.clear();
    org_.clear();
    adr_.clear();
    tels_.clear();
    tel_rank_.clear();
    tel_line_.clear();
    if (layout_ != nullptr) *layout_ = VCardLayout{};
    notes_.clear();
    have_adr_ = false;
    version_ = "3.0";
  }

  // The value with its transfer encoding (quoted-printable or BASE64)
  // undone into out; false (with the error set) when BASE64 does not decode.
  bool TransferDecoded(const ContentLine& cl, std::string_view raw, std::string& out) {
    if (cl.binary) {
      if (DecodeBase64(raw, out)) return true;
      return Fail(cl.line, cl.name + " has a BASE64 value that cannot be decoded");
    }
    if (cl.quoted_printable) out = DecodeQuotedPrintable(raw);
    else
      out.assign(raw);
    return true;
  }

  // The text of a value: transfer encoding (unless already undone),
  // character set, escapes.
  bool Text(const ContentLine& cl, std::string_view raw, std::u32string& out, bool decoded = false) {
    const std::string* charset = cl.params.empty() ? nullptr : cl.Param("CHARSET");
    const bool plain =
        (decoded || (!cl.quoted_printable && !cl.binary)) && raw.find('\\') == std::string_view::npos;
    if (plain && charset == nullptr && DecodeUtf8(raw, out)) return true;
    if (decoded) scratch_.assign(raw);
    else if (!TransferDecoded(cl, raw, scratch_))
      return false;
    if (scratch_.find('\\') != std::string::npos) scratch_ = Unescape(scratch_);
    Charset cs = Charset::kUtf8;
    if (charset != nullptr) {
      cs = CharsetNamed(*charset);
      if (cs == Charset::kUnknown)
        return Fail(cl.line, "the character set \"" + Escaped(*charset) + "\" is not known");
    }
    if (DecodeCharset(scratch_, cs, out)) return true;
    if (version_ == "2.1"sv && charset == nullptr) return DecodeCharset(scratch_, Charset::kLatin1, out);
    return Fail(cl.line, "the text is not valid " + std::string(cs == Charset::kUtf8 ? "UTF-8" : "text"));
  }

  // The parts of a structured value, split at its unescaped semicolons
  // (escapes are undone part by part).
  bool Components(const ContentLine& cl, Parts& out) {
    out.clear();
    const bool encoded = cl.quoted_printable || cl.binary;
    if (encoded && !TransferDecoded(cl, cl.value, raw_)) return false;
    const std::string_view v = encoded ? std::string_view(raw_) : std::string_view(cl.value);
    std::size_t start = 0;
    for (std::size_t i = 0;; ++i) {
      if (i < v.size() && v[i] == '\\') {
        if (i + 1 < v.size()) ++i;  // an escaped character never splits
        continue;
      }
      if (i < v.size() && v[i] != ';') continue;
      if (!Text(cl, v.substr(start, i - start), out.add(), true)) return false;
      if (i >= v.size()) return true;
      start = i + 1;
    }
  }

  static void AppendUtf8Of(const std::u32string& text, std::string& out) {
    for (const char32_t c : text) AppendUtf8(out, c);
  }

  void Mark(std::size_t VCardLayout::*field) {
    if (layout_ != nullptr) layout_->*field = line_index_;
  }

  // Names of what has no place on the card, each once; a contact with a
  // great many kinds of them lists the first few (in linear time).
  void NotKept(const std::string& what) {
    static constexpr std::size_t kListed = 24;
    for (const auto& n : card_.not_kept)
      if (n == what) return;
    if (card_.not_kept.size() < kListed) card_.not_kept.push_back(what);
    else if (card_.not_kept.size() == kListed)
      card_.not_kept.push_back("other properties");
  }

  bool Take(const ContentLine& cl) {
    const std::string& n = cl.name;
    if (n == "VERSION"sv) {
      const std::string v(Trim(cl.value));
      if (v != "2.1"sv && v != "3.0"sv && v != "4.0"sv)
        return Fail(cl.line, "vCard version \"" + Escaped(v) + "\" is not one of 2.1, 3.0 and 4.0");
      version_ = v;
      if (layout_ != nullptr) layout_->version = v;
      return true;
    }
    if (n == "FN"sv) {
      if (!Text(cl, cl.value, text32_)) return false;
      if (has_fn_) NotKept("FN (beyond the first)");
      else
        fn_ = text32_, Mark(&VCardLayout::fn);
      has_fn_ = true;
      return true;
    }
    if (n == "N"sv) {
      if (!n_.empty()) return NotKept("N (beyond the first)"), true;
      Mark(&VCardLayout::n);
      return Components(cl, n_);
    }
    if (n == "ORG"sv) {
      if (!org_.empty()) return NotKept("ORG (beyond the first)"), true;
      Mark(&VCardLayout::org);
      return Components(cl, org_);
    }
    if (n == "ADR"sv) {
      if (have_adr_) {
        NotKept("ADR (beyond the first)");
        return true;
      }
      have_adr_ = true;
      Mark(&VCardLayout::adr);
      return Components(cl, adr_);
    }
    if (n == "TEL"sv) {
      std::u32string& t = tels_.add();
      if (!Text(cl, cl.value, t)) return false;
      if (t.compare(0, 4, U"tel:") == 0) t.erase(0, 4);
      // The preferred number first; a fax, pager or modem line after every
      // number one speaks on.
      const bool pref = cl.Has("TYPE", "PREF") || cl.Param("PREF") != nullptr;
      const bool not_voice = (cl.Has("TYPE", "FAX") || cl.Has("TYPE", "PAGER") || cl.Has("TYPE", "MODEM") ||
                              cl.Has("TYPE", "TEXTPHONE")) &&
                             !cl.Has("TYPE", "VOICE") && !cl.Has("TYPE", "CELL");
      tel_rank_.push_back((not_voice ? 2 : 0) + (pref ? 0 : 1));
      tel_line_.push_back(line_index_);
      return true;
    }
    if (n == "NOTE"sv) {
      if (layout_ != nullptr) layout_->notes.push_back(line_index_);
      return Text(cl, cl.value, notes_.add());
    }
    if (n == "UID"sv) {
      if (card_.uid.empty()) card_.uid.assign(Trim(cl.value));
      return true;
    }
    static constexpr std::string_view kQuiet[] = {"PRODID", "REV",     "KIND",        "SOURCE",
                                                  "NAME",   "PROFILE", "CLIENTPIDMAP"};
    for (const std::string_view q : kQuiet)
      if (n == q) return true;
    if (n.compare(0, 2, "X-") != 0) NotKept(n);
    else
      NotKept("X- properties");
    return true;
  }

  static std::u32string_view Stripped(std::u32string_view p) {
    while (!p.empty() && p.front() == U' ') p.remove_prefix(1);
    while (!p.empty() && p.back() == U' ') p.remove_suffix(1);
    return p;
  }
  // Parts from .. to, each without outer blanks, the empty ones left out,
  // joined by sep.
  static void JoinInto(const Parts& parts, std::u32string_view sep, std::size_t from, std::size_t to,
                       std::u32string& out) {
    out.clear();
    for (std::size_t i = from; i < to && i < parts.size(); ++i) {
      const std::u32string_view p = Stripped(parts[i]);
      if (p.empty()) continue;
      if (!out.empty()) out += sep;
      out += p;
    }
  }
  // True when JoinInto would give nothing.
  static bool AllBlank(const Parts& parts, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < parts.size(); ++i)
      if (!Stripped(parts[i]).empty()) return false;
    return true;
  }

  bool FinishCard() {
    auto& v = card_.value;
    JoinInto(org_, U", ", 0, org_.size(), v[1]);
    if (has_fn_ && !fn_.empty()) {
      // An organisation's card: the display name is the company itself.
      const bool no_n = AllBlank(n_, 0, n_.size());
      if (no_n && fn_ == v[1]) v[0].clear();
      else
        v[0] = fn_, card_.name_may_be_company = no_n;
    } else {
      // Given names, then the family name.
      JoinInto(n_, U" ", 1, 2, v[0]);
      JoinInto(n_, U" ", 0, 1, text32_);
      if (!v[0].empty()) v[0] += U' ';
      v[0] += text32_;
    }
    if (!adr_.empty()) {
      if (adr_.size() > 2) v[2] = adr_[2];
      if (v[2].empty()) JoinInto(adr_, U" ", 0, 2, v[2]);
      else if (!AllBlank(adr_, 0, 2))
        NotKept("ADR post office box and extended address");
      if (adr_.size() > 3) v[3] = adr_[3];
      if (adr_.size() > 4) v[4] = adr_[4];
      if (adr_.size() > 5) v[5] = adr_[5];
      if (adr_.size() > 6 && !AllBlank(adr_, 6, adr_.size())) NotKept("ADR country");
    }
    // The preferred number first, then the others in their order.
    numbers_.clear();
    for (int rank = 0; rank < 4; ++rank)
      for (std::size_t i = 0; i < tels_.size(); ++i)
        if (tel_rank_[i] == rank) numbers_.push_back(i);
    if (numbers_.size() > 2) NotKept("TEL (beyond the second)");
    // PHONE1 is the number the desk dials: never a fax (it goes to PHONE2).
    std::size_t slot = 0;
    for (std::size_t k = 0; k < numbers_.size() && slot < 2; ++k) {
      if (slot == 0 && tel_rank_[numbers_[k]] >= 2) slot = 1;
      v[8 + slot] = tels_[numbers_[k]];
      if (layout_ != nullptr) layout_->tel[slot] = tel_line_[numbers_[k]];
      ++slot;
    }
    // Notes: the first line to COMMENTS, the rest to COMMENTS2; a long first
    // line goes on in COMMENTS2.
    note_.clear();
    for (std::size_t i = 0; i < notes_.size(); ++i) {
      if (!note_.empty()) note_ += U'\n';
      note_ += notes_[i];
    }
    const auto nl = note_.find(U'\n');
    std::u32string& first = v[6];
    std::u32string& rest = v[7];
    first.assign(note_, 0, nl);
    if (nl != std::u32string::npos) rest.assign(note_, nl + 1);
    const auto w = static_cast<std::size_t>(kFieldWidths[6]);
    if (first.size() > w && rest.empty()) {
      // Broken at the last blank that leaves a full word in COMMENTS, else
      // at the width.
      std::size_t cut = first.rfind(U' ', w);
      if (cut == std::u32string::npos || cut == 0) cut = w;
      const auto kept = first.find_first_not_of(U' ', cut);
      if (kept != std::u32string::npos) rest.assign(first, kept);
      first.resize(cut);
      if (layout_ != nullptr) layout_->note_wrapped = true;
    }
    if (layout_ != nullptr) {
      for (std::size_t i = 0; i < n_.size(); ++i) AppendUtf8Of(n_[i], layout_->n_parts.emplace_back());
      for (std::size_t i = 0; i < adr_.size(); ++i) AppendUtf8Of(adr_[i], layout_->adr_parts.emplace_back());
    }
    return sink_(card_);
  }

  LineSource src_;
  const CardSink& sink_;
  std::string& error_;
  RawCard card_;
  bool has_fn_ = false;
  std::u32string fn_, text32_, note_;
  Parts n_, org_, adr_, tels_, notes_;
  std::vector<int> tel_rank_;
  std::vector<std::size_t> tel_line_, numbers_;
  VCardLayout* layout_ = nullptr;
  std::size_t line_index_ = 0;
  bool have_adr_ = false;
  std::string version_ = "3.0";
  std::string scratch_, text_, more_, raw_;
};

}  // namespace

bool ReadVCard(std::istream& in, const CardSink& sink, std::string& error) {
  return VCardReader(in, sink, error).Run();
}

bool ReadOneVCard(std::string_view text, RawCard& card, VCardLayout& layout, std::string& error) {
  std::istringstream in{std::string(text)};
  int found = 0;
  const CardSink take = [&](RawCard& raw) {
    if (++found == 1) card = raw;
    return found == 1;
  };
  // One block for the whole text, so that every line's offsets are exact.
  const bool ok = VCardReader(in, take, error, &layout, text.size() + 1).Run();
  if (found > 1) {
    error = "more than one vCard";
    return false;
  }
  if (ok && found == 0) error = "no vCard";
  layout.size = text.size();
  return ok && found == 1;
}

}  // namespace morvane::exchange
