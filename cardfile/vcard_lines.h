// One reading of a vCard's content lines, for the reader of cards and the
// patcher of synced contacts alike: "group.NAME;P=V;BARE:value" split into
// its name, parameters (vCard 2.1 bare ones named: an encoding, else a
// type) and value; quoted-printable undone and done; and the layout of one
// contact: which lines its card's fields were taken from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cardfile/exchange_text.h"

namespace morvane::exchange {

struct ContentLine {
  int line = 0;
  std::size_t begin = 0, end = 0;  // the bytes of the line in its file, folds and line end included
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

// Splits text (one unfolded line) into cl. False when there is no colon or
// no name.
bool ParseContentLine(const std::string& text, ContentLine& cl);

std::string DecodeQuotedPrintable(std::string_view v);
// Quoted-printable as vCard 2.1 writes it: every byte outside printable
// ASCII (and "=") as =XX, soft line breaks ("=" and eol) so that no line
// is longer than 76 octets; first is how much the line already holds.
std::string EncodeQuotedPrintable(std::string_view bytes, std::size_t first, std::string_view eol);

// Where the fields of one contact's card came from: every content line of
// the contact (BEGIN to END), and the index among them of the line each
// field was read from (npos: none).
struct VCardLayout {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::vector<ContentLine> lines;
  std::string version = "3.0";
  std::size_t fn = npos, n = npos, org = npos, adr = npos, end = npos;
  std::size_t tel[2] = {npos, npos};  // the lines of PHONE1 and PHONE2
  std::vector<std::size_t> notes;
  bool note_wrapped = false;  // one long NOTE line went on from COMMENTS into COMMENTS2
  // The components of N and of the first ADR as read (UTF-8, escapes undone).
  std::vector<std::string> n_parts, adr_parts;
  std::size_t size = 0;  // bytes of the whole text
};

}  // namespace morvane::exchange
