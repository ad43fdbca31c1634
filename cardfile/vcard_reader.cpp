// The vCard reader.
#include "cardfile/vcard_reader.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "cardfile/exchange_text.h"
#include "cardfile/input_lines.h"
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

struct ContentLine {
  int line = 0;
  bool quoted_printable = false;
  bool binary = false;
  std::string name;                                         // upper case, without group
  std::vector<std::pair<std::string, std::string>> params;  // upper-case key, value
  std::string value;                                        // raw
  bool Has(std::string_view key, std::string_view val) const {
    for (const auto& [k, v] : params) {
      if (k != key) continue;
      // TYPE=WORK,VOICE lists several values.
      std::string_view rest = v;
      while (!rest.empty()) {
        const auto comma = rest.find(',');
        if (SameText(Trim(rest.substr(0, comma)), val)) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
    return false;
  }
  const std::string* Param(std::string_view key) const {
    for (const auto& [k, v] : params)
      if (k == key) return &v;
    return nullptr;
  }
};

// Splits "group.NAME;P=V;BARE:value". False when there is no colon or no name.
bool ParseContentLine(const std::string& text, ContentLine& cl) {
  cl.params.clear();
  cl.quoted_printable = cl.binary = false;
  bool quoted = false;
  std::size_t colon = std::string::npos, semicolon = std::string::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ';' && semicolon == std::string::npos) {
      semicolon = i;
    } else if (c == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string::npos) return false;
  const std::size_t name_end = semicolon == std::string::npos ? colon : semicolon;
  std::string_view name = Trim(std::string_view(text).substr(0, name_end));
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
  if (name.empty()) return false;
  cl.name.clear();
  for (char c : name) {
    c = AsciiUpper(c);
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    cl.name += c;
  }
  cl.value.assign(text, colon + 1, std::string::npos);
  if (semicolon == std::string::npos) return true;
  // Parameters, split at semicolons outside quotes; quotes removed.
  std::string cur;
  quoted = false;
  auto take = [&cl](const std::string& part) {
    const auto eq = part.find('=');
    if (eq == std::string::npos) {
      // vCard 2.1 bare parameters: encodings, or type names.
      const std::string v = UpperAscii(Trim(part));
      if (v == "QUOTED-PRINTABLE" || v == "BASE64" || v == "8BIT" || v == "7BIT")
        cl.params.emplace_back("ENCODING", v);
      else
        cl.params.emplace_back("TYPE", v);
    } else {
      cl.params.emplace_back(UpperAscii(Trim(std::string_view(part).substr(0, eq))),
                             std::string(Trim(std::string_view(part).substr(eq + 1))));
    }
  };
  for (std::size_t i = semicolon + 1; i < colon; ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      take(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  take(cur);
  cl.quoted_printable = cl.Has("ENCODING", "QUOTED-PRINTABLE");
  cl.binary = cl.Has("ENCODING", "BASE64") || cl.Has("ENCODING", "B");
  return true;
}

bool IsQuotedPrintable(const ContentLine& cl) { return cl.quoted_printable; }
bool IsBinary(const ContentLine& cl) { return cl.binary; }

std::string DecodeQuotedPrintable(std::string_view v) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = AsciiUpper(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '=' && i + 2 < v.size()) {
      const int hi = hex(v[i + 1]);
      const int lo = hex(v[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += v[i];
  }
  return out;
}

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
  VCardReader(std::istream& in, const CardSink& sink, std::string& error)
      : src_(in), sink_(sink), error_(error) {}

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
          continue;
        }
        return Fail(cl.line, "\"BEGIN:VCARD\" expected");
      }
      if (cl.name == "BEGIN"sv) return Fail(cl.line, "a vCard inside a vCard (END:VCARD missing before it?)");
      if (cl.name == "END"sv) {
        if (!SameText(Trim(cl.value), "VCARD")) return Fail(cl.line, "\"END:VCARD\" expected");
        in_card = false;
        if (!FinishCard()) return false;
        continue;
      }
      if (!Take(cl)) return false;
    }
    if (!error_.empty()) return false;
    if (src_.Failed()) return Fail(src_.Number(), "the file cannot be read");
    if (in_card) return Fail(begin_line, "this vCard has no END:VCARD");
    return true;
  }

 private:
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
    if (text[0] == ' ' || text[0] == '\t') return Fail(line, "a continued line with no line before it");
    // Folded lines: a line that starts with a blank or a tab continues.
    for (const std::string* next;
         (next = src_.Peek()) != nullptr && !next->empty() && ((*next)[0] == ' ' || (*next)[0] == '\t');) {
      src_.Next(more_);
      text.append(more_, 1);
    }
    if (!ParseContentLine(text, cl)) return Fail(line, "not a vCard line (NAME:value expected)");
    cl.line = line;
    // Quoted-printable soft line breaks: a value ending in "=" goes on.
    if (IsQuotedPrintable(cl)) {
      while (!cl.value.empty() && cl.value.back() == '=') {
        std::string more;
        if (!src_.Next(more)) break;
        cl.value.pop_back();
        cl.value += more;
      }
    }
    // vCard 2.1 binary data may go on over lines that are not indented,
    // up to a blank line.
    if (IsBinary(cl) && version_ == "2.1"sv) {
      for (const std::string* next;
           (next = src_.Peek()) != nullptr && !Trim(*next).empty() && next->find(':') == std::string::npos;) {
        src_.Next(more_);
        cl.value += Trim(more_);
      }
    }
    return true;
  }

  void StartCard(int line) {
    for (auto& v : card_.value) v.clear();
    card_.not_kept.clear();
    card_.line = line;
    card_.uid.clear();
    has_fn_ = false;
    n_.clear();
    org_.clear();
    adr_.clear();
    tels_.clear();
    tel_pref_.clear();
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

  void NotKept(const std::string& what) {
    for (const auto& n : card_.not_kept)
      if (n == what) return;
    card_.not_kept.push_back(what);
  }

  bool Take(const ContentLine& cl) {
    const std::string& n = cl.name;
    if (n == "VERSION"sv) {
      const std::string v(Trim(cl.value));
      if (v != "2.1"sv && v != "3.0"sv && v != "4.0"sv)
        return Fail(cl.line, "vCard version \"" + Escaped(v) + "\" is not one of 2.1, 3.0 and 4.0");
      version_ = v;
      return true;
    }
    if (n == "FN"sv) {
      if (!Text(cl, cl.value, text32_)) return false;
      if (has_fn_) NotKept("FN (beyond the first)");
      else
        fn_ = text32_;
      has_fn_ = true;
      return true;
    }
    if (n == "N"sv) {
      if (!n_.empty()) return NotKept("N (beyond the first)"), true;
      return Components(cl, n_);
    }
    if (n == "ORG"sv) {
      if (!org_.empty()) return NotKept("ORG (beyond the first)"), true;
      return Components(cl, org_);
    }
    if (n == "ADR"sv) {
      if (have_adr_) {
        NotKept("ADR (beyond the first)");
        return true;
      }
      have_adr_ = true;
      return Components(cl, adr_);
    }
    if (n == "TEL"sv) {
      std::u32string& t = tels_.add();
      if (!Text(cl, cl.value, t)) return false;
      if (t.compare(0, 4, U"tel:") == 0) t.erase(0, 4);
      tel_pref_.push_back(cl.Has("TYPE", "PREF") || cl.Param("PREF") != nullptr);
      return true;
    }
    if (n == "NOTE"sv) return Text(cl, cl.value, notes_.add());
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
      const bool company_only = AllBlank(n_, 0, n_.size()) && fn_ == v[1];
      if (company_only) v[0].clear();
      else
        v[0] = fn_;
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
      if (adr_.size() > 3) v[3] = adr_[3];
      if (adr_.size() > 4) v[4] = adr_[4];
      if (adr_.size() > 5) v[5] = adr_[5];
      if (adr_.size() > 6 && !AllBlank(adr_, 6, adr_.size())) NotKept("ADR country");
    }
    // The preferred number first, then the others in their order.
    numbers_.clear();
    for (std::size_t i = 0; i < tels_.size(); ++i)
      if (tel_pref_[i]) numbers_.push_back(&tels_[i]);
    for (std::size_t i = 0; i < tels_.size(); ++i)
      if (!tel_pref_[i]) numbers_.push_back(&tels_[i]);
    if (numbers_.size() > 2) NotKept("TEL (beyond the second)");
    if (!numbers_.empty()) v[8] = *numbers_[0];
    if (numbers_.size() > 1) v[9] = *numbers_[1];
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
      const auto kept = first.find_first_not_of(U' ', w);
      if (kept != std::u32string::npos) rest.assign(first, kept);
      first.resize(w);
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
  std::vector<bool> tel_pref_;
  std::vector<const std::u32string*> numbers_;
  bool have_adr_ = false;
  std::string version_ = "3.0";
  std::string scratch_, text_, more_, raw_;
};

}  // namespace

bool ReadVCard(std::istream& in, const CardSink& sink, std::string& error) {
  return VCardReader(in, sink, error).Run();
}

}  // namespace morvane::exchange
