// CSV reading and writing of cards.
#include "cardfile/csv_cards.h"

#include <array>
#include <vector>

#include "cardfile/card_exchange.h"
#include "cardfile/exchange_text.h"
#include "cardfile/input_lines.h"
#include "platform/text/utf8.h"

namespace morvane {
namespace exchange {

namespace {

// Turns CSV text into cards and cards into CSV text. On reading, the header row is matched once
// against the known field names, giving a map from column to field; each later record is split
// into strings, decoded through that map into one reused RawCard and handed to the sink, which may
// stop the reading. A malformed record ends the reading, but cards before it have already gone to
// the sink. On writing, each field is converted to UTF-8, quoted where needed and joined with
// commas.
std::string Normalized(std::string_view name) {
  std::string n;
  for (char c : name)
    if (c != ' ' && c != '_' && c != '#' && c != '-' && c != '.') n += AsciiUpper(c);
  return n;
}

// Field number for a header name, -1 when no alias matches. Aliases are compared with the result
// of Normalized, so a new one must be upper case without blanks or the dropped punctuation:
// "Zip-Code" becomes ZIPCODE and gives 5.
int FieldOfHeader(std::string_view name) {
  struct Alias {
    const char* name;
    int field;
  };
  static constexpr Alias kAliases[] = {
      {"HEADING1", 0},  {"CONTACT", 0},       {"CONTACTNAME", 0},  {"NAME", 0},         {"FULLNAME", 0},
      {"HEADING2", 1},  {"COMPANY", 1},       {"ORGANIZATION", 1}, {"ORGANISATION", 1}, {"ADDRESS", 2},
      {"STREET", 2},    {"STREETADDRESS", 2}, {"CITY", 3},         {"TOWN", 3},         {"STATE", 4},
      {"REGION", 4},    {"ZIP", 5},           {"ZIPCODE", 5},      {"POSTALCODE", 5},   {"POSTCODE", 5},
      {"COMMENTS", 6},  {"COMMENTS1", 6},     {"COMMENT", 6},      {"NOTES", 6},        {"NOTE", 6},
      {"COMMENTS2", 7}, {"PHONE1", 8},        {"PHONE", 8},        {"TELEPHONE1", 8},   {"TELEPHONE", 8},
      {"PHONE2", 9},    {"TELEPHONE2", 9}};
  const std::string n = Normalized(name);
  for (const auto& a : kAliases)
    if (n == a.name) return a.field;
  return -1;
}

// One CSV record (which may span lines inside quotes). False at the end of
// the input; error set when the record is malformed.
bool ReadCsvRecord(LineSource& src, std::string& line, std::vector<std::string>& fields, int& first_line,
                   std::string& error) {
  // The strings of fields are reused from record to record.
  std::size_t count = 0;
  // Growing the vector can move its strings, so a reference from an earlier call must not be used
  // after the next one.
  auto next_field = [&fields, &count]() -> std::string& {
    if (count == fields.size()) fields.emplace_back();
    std::string& f = fields[count++];
    f.clear();
    return f;
  };
  do {
    if (!src.Next(line)) {
      // The end of the input leaves error as it was, which is how ReadCsv tells it from a
      // malformed record.
      fields.clear();
      return false;
    }
  } while (line.empty());  // blank lines between records are passed over
  first_line = src.Number();
  std::size_t i = 0;
  for (;;) {
    std::string& field = next_field();
    if (i < line.size() && line[i] == '"') {
      // Quoted field: "" is a quote; line breaks belong to the value.
      const int opened = src.Number();
      ++i;
      for (;;) {
        // The line ran out inside the quotes, so its break belongs to the value. LineSource has
        // removed the line end, so CR LF and LF both come back as one '\n'.
        if (i >= line.size()) {
          if (!src.Next(line)) {
            error = AtLine(opened, "a quoted field is not closed");
            return false;
          }
          field += '\n';
          i = 0;
          continue;
        }
        // Up to the next quote in one piece.
        const auto quote = line.find('"', i);
        if (quote == std::string::npos) {
          field.append(line, i, std::string::npos);
          i = line.size();
          continue;
        }
        field.append(line, i, quote - i);
        i = quote + 1;
        if (i < line.size() && line[i] == '"') {
          field += '"';
          ++i;
          continue;
        }
        break;
      }
      if (i < line.size() && line[i] != ',') {
        error = AtLine(src.Number(), "text after the closing quote of a field");
        return false;
      }
    } else {
      // Blanks around an unquoted value are kept, so in a, "b" the second field starts with a
      // blank and its quote is refused.
      const auto stop = line.find_first_of(",\"", i);
      const std::size_t end = stop == std::string::npos ? line.size() : stop;
      if (end < line.size() && line[end] == '"') {
        error = AtLine(src.Number(), "a quote inside a field that does not start with one");
        return false;
      }
      field.append(line, i, end - i);
      i = end;
    }
    if (i >= line.size()) break;
    ++i;  // the comma
    // A comma at the end of the line still announces a field: "a,b," gives three, the last one
    // empty.
    if (i >= line.size()) {
      next_field();
      break;
    }
  }
  // Drops strings left from a longer record before, so that the size is this record's own count,
  // which ReadCsv checks against the header.
  fields.resize(count);
  return true;
}

}  // namespace

// The error text must be empty on entry, since the result at the end of the input depends on it.
// When the sink stops the reading, the result is false and no message is set here.
bool ReadCsv(std::istream& in, const CardSink& sink, std::string& error) {
  LineSource src(in);
  std::string text;
  std::vector<std::string> fields;
  int line = 0;
  if (!ReadCsvRecord(src, text, fields, line, error)) {
    if (error.empty()) error = "the file is empty: a header row naming the fields is needed";
    return false;
  }
  std::vector<int> map;
  std::array<bool, kFieldCount> seen{};
  // A UID column carries each card's lasting identity.
  constexpr int kUidColumn = kFieldCount;
  bool has_uid = false;
  for (const auto& name : fields) {
    // Only the first UID column is taken here; a second one goes on to FieldOfHeader, which has no
    // such alias, and is refused.
    if (!has_uid && Normalized(Trim(name)) == "UID") {
      has_uid = true;
      map.push_back(kUidColumn);
      continue;
    }
    const int f = FieldOfHeader(Trim(name));
    if (f < 0) {
      std::string known;
      for (auto c : kColumnNames) known += (known.empty() ? "" : ", ") + std::string(c);
      error = AtLine(line, "the header names a column \"" + Escaped(Trim(name)) +
                               "\" that is not a card field (the fields are " + known + ")");
      return false;
    }
    // Two different names can mean one field: NAME and CONTACT both give 0, and the second would
    // overwrite the first in every card.
    if (seen[static_cast<std::size_t>(f)]) {
      error =
          AtLine(line, "the header names the field " + std::string(kFieldNames[static_cast<std::size_t>(f)]) +
                           " (" + std::string(kColumnNames[static_cast<std::size_t>(f)]) + ") twice");
      return false;
    }
    seen[static_cast<std::size_t>(f)] = true;
    map.push_back(f);
  }
  RawCard card;
  while (ReadCsvRecord(src, text, fields, line, error)) {
    // An exact match is needed before map[k] is used below; short records are refused, not padded.
    if (fields.size() != map.size()) {
      error = AtLine(
          line, std::to_string(fields.size()) + " fields where the header has " + std::to_string(map.size()));
      return false;
    }
    // The card is reused, so a field the header does not name stays empty only because every value
    // is cleared.
    for (auto& v : card.value) v.clear();
    card.uid.clear();
    card.line = line;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (map[k] == kUidColumn) {
        card.uid.assign(Trim(fields[k]));
        continue;
      }
      if (!DecodeUtf8(fields[k], card.value[static_cast<std::size_t>(map[k])])) {
        error = AtLine(line, "the text is not UTF-8");
        return false;
      }
    }
    if (!sink(card)) return false;
  }
  // A failed read looks like the end of the input to ReadCsvRecord. This message also replaces one
  // about an unclosed quote that the failure brought about.
  if (src.Failed()) error = "the file cannot be read";
  return error.empty();
}

// Quotes inside a quoted value are doubled: 5" PIPE is written as "5"" PIPE".
std::string CsvField(std::string_view bytes) {
  const std::string utf8 = FieldUtf8(bytes);
  // A blank at either end is quoted, since many readers trim unquoted
  // values: the blank, and the no-break space (U+00A0).
  const std::string_view v = utf8;
  const bool quote = v.find_first_of(",\"\r\n") != std::string_view::npos || v.starts_with(' ') ||
                     v.ends_with(' ') || v.starts_with("\xC2\xA0") || v.ends_with("\xC2\xA0");
  if (!quote) return utf8;
  std::string q = "\"";
  for (char c : utf8) {
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  return q;
}

}  // namespace exchange

std::string CsvHeader() {
  std::string h;
  for (auto c : kColumnNames) h += (h.empty() ? "" : ",") + std::string(c);
  return h + "\r\n";
}

// Empty fields still get their comma, so each record has as many columns as fields, as ReadCsv
// demands.
std::string CsvRecord(const ContactRecord& card) {
  std::string r;
  for (int i = 0; i < kFieldCount; ++i) {
    if (i > 0) r += ',';
    r += exchange::CsvField(card.Trimmed(i));
  }
  return r + "\r\n";
}

}  // namespace morvane
