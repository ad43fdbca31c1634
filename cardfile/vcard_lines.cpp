// The content lines of a vCard: split, parameters, quoted-printable.
#include "cardfile/vcard_lines.h"

namespace morvane::exchange {

// Splits "group.NAME;P=V;BARE:value". False when there is no colon or no name.
bool ParseContentLine(const std::string& text, ContentLine& cl) {
  // The reader passes the same ContentLine for line after line, so the old parameters and flags
  // must go first; the early return for a line without parameters relies on this.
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
      // The first colon outside quotes ends the head. Semicolons after it are part of the value:
      // in N:Doe;Jane none is recorded.
      colon = i;
      break;
    }
  }
  // A quote left open hides every later colon, so such a line fails here too.
  if (colon == std::string::npos) return false;
  const std::size_t name_end = semicolon == std::string::npos ? colon : semicolon;
  std::string_view name = Trim(std::string_view(text).substr(0, name_end));
  const auto dot = name.rfind('.');
  // Only what follows the last dot counts: item1.TEL gives TEL.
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
  // Quotes are dropped but still shield a semicolon: TYPE="a;b" stays one parameter with the value
  // a;b.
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
  // No semicolon follows the last parameter, so the loop leaves it in cur.
  take(cur);
  cl.quoted_printable = cl.Has("ENCODING", "QUOTED-PRINTABLE");
  cl.binary = cl.Has("ENCODING", "BASE64") || cl.Has("ENCODING", "B");
  return true;
}

// An "=" without two hex digits after it is copied as it stands, so malformed input never fails:
// "=41=4" gives "A=4".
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

std::string EncodeQuotedPrintable(std::string_view bytes, std::size_t first, std::string_view eol) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t column = first;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 0x7F as well.
    const auto b = static_cast<unsigned char>(bytes[i]);
    // A blank at the end would be lost by readers that trim: encoded too.
    bool plain = b >= 0x20 && b < 0x7F && b != '=' && !(b == ' ' && i + 1 == bytes.size());
    // The limit is 75 because the soft break's own "=" takes the 76th place. At column 73 a plain
    // byte fits (74), but an escape would reach 76, so the line is broken first.
    if (column + (plain ? 1 : 3) > 75) {
      out += '=';
      out += eol;
      column = 0;
    }
    // A line that began with a blank would be read as a folded one.
    if (column == 0 && b == ' ') plain = false;
    // Worked out again, since a blank moved to a new line has just turned from one character into
    // three.
    const std::size_t width = plain ? 1 : 3;
    if (plain) {
      out += static_cast<char>(b);
    } else {
      out += '=';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
    column += width;
  }
  return out;
}

}  // namespace morvane::exchange
