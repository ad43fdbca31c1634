// Unicode text through utf8proc: validation, NFC, simple upper case,
// grapheme boundaries and widths.
#include "platform/text/unicode_text.h"

#include <utf8proc.h>

#include <cstdlib>

namespace morvane {
namespace {

// Decodes one character at `at`; its length in bytes, or 0 if malformed.
utf8proc_ssize_t Decode(std::string_view text, std::size_t at, utf8proc_int32_t& c) {
  // The length passed is what remains of the view, so a character cut off by its end counts as
  // malformed. utf8proc reports that with a negative value, hence the n <= 0 tests in callers that
  // have not validated the text.
  return utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                          static_cast<utf8proc_ssize_t>(text.size() - at), &c);
}

std::string Append(std::string out, utf8proc_int32_t c) {
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(c, buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t c;
    utf8proc_ssize_t n = Decode(text, at, c);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

std::string ToNfc(std::string_view utf8) {
  // Malformed text comes back unchanged, so callers get no sign that it was not normalised.
  if (!IsValidUtf8(utf8)) return std::string(utf8);
  utf8proc_uint8_t* out = nullptr;
  utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                                    static_cast<utf8proc_ssize_t>(utf8.size()), &out,
                                    static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  // On an error utf8proc leaves no buffer behind to free; on success the buffer comes from malloc
  // and is ours to release.
  if (n < 0) return std::string(utf8);
  std::string result(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
  std::free(out);
  return result;
}

std::string ToUpperNfc(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) return std::string(utf8);
  std::string raised;
  raised.reserve(utf8.size());
  std::size_t at = 0;
  bool ascii = true;
  while (at < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[at]);
    if (b < 0x80) {  // the common case, without a table look-up
      raised.push_back(b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : static_cast<char>(b));
      ++at;
      continue;
    }
    ascii = false;
    utf8proc_int32_t c;
    utf8proc_ssize_t n = Decode(utf8, at, c);
    // "ß" stays as it is: its capital (U+1E9E) is missing from most fonts.
    raised = Append(std::move(raised), c == 0xDF ? c : utf8proc_toupper(c));
    // The check at the top guarantees n is positive here; a negative error cast to size_t would
    // wreck the position.
    at += static_cast<std::size_t>(n);
  }
  // Pure ASCII is already in NFC. Other text is composed after raising: "e" with U+0301 becomes
  // "E" with U+0301, then the single U+00C9.
  return ascii ? raised : ToNfc(raised);
}

int CharColumns(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 1;
  int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
  // Widths are held to 0, 1 or 2, the values the cell layout handles.
  return w < 0 ? 1 : (w > 2 ? 2 : w);
}

// `at` must be below the size and at the start of a cluster; from the middle of one, the rest is
// measured as a cluster of its own.
Grapheme GraphemeAt(std::string_view utf8, std::size_t at) {
  utf8proc_int32_t first;
  utf8proc_ssize_t n = Decode(utf8, at, first);
  // A malformed byte is a grapheme of one byte and one column, so loops over the text still
  // advance.
  if (n <= 0) return {utf8.substr(at, 1), 1};
  std::size_t end = at + static_cast<std::size_t>(n);
  int columns = CharColumns(static_cast<char32_t>(first));
  // Carries context between pairs, which joined emoji and flags need: four regional indicators
  // split into two flags.
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = first;
  while (end < utf8.size()) {
    utf8proc_int32_t next;
    utf8proc_ssize_t m = Decode(utf8, end, next);
    if (m <= 0 || utf8proc_grapheme_break_stateful(previous, next, &state)) break;
    // An emoji presentation selector makes the cluster wide.
    if (next == 0xFE0F && columns == 1) columns = 2;
    previous = next;
    end += static_cast<std::size_t>(m);
  }
  return {utf8.substr(at, end - at), columns};
}

// A combining mark at the start adds 0 here, while ShownColumns gives it a cell.
int ColumnsOf(std::string_view utf8) {
  int columns = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    Grapheme g = GraphemeAt(utf8, at);
    columns += g.columns;
    at += g.bytes.size();
  }
  return columns;
}

}  // namespace morvane
