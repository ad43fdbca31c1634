#include "app/card_exchange.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <vector>

#include "app/card_file.h"
#include "platform/cp437.h"

namespace morvane {

namespace {

using namespace std::string_view_literals;

// ---------------------------------------------------------------- text ---

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string UpperAscii(std::string_view s) {
  std::string u(s);
  for (auto& c : u) c = AsciiUpper(c);
  return u;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

std::string_view Trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Strict UTF-8; false on any malformed, overlong or surrogate sequence.
bool DecodeUtf8(std::string_view in, std::u32string& out) {
  // Never more characters than bytes: one sizing, then plain stores.
  out.resize(in.size());
  std::size_t o = 0;
  for (std::size_t i = 0; i < in.size();) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out[o++] = b;
      ++i;
      continue;
    }
    int n;
    char32_t c;
    if ((b & 0xE0) == 0xC0) n = 1, c = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 2, c = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) n = 3, c = b & 0x07;
    else return false;
    if (i + static_cast<std::size_t>(n) >= in.size()) return out.clear(), false;
    for (int k = 1; k <= n; ++k) {
      const auto cb = static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]);
      if ((cb & 0xC0) != 0x80) return out.clear(), false;
      c = (c << 6) | (cb & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return out.clear(), false;
    out[o++] = c;
    i += static_cast<std::size_t>(n) + 1;
  }
  out.resize(o);
  return true;
}

// Windows-1252 in 0x80-0x9F; elsewhere it agrees with ISO 8859-1.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};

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
    else if (cs == Charset::kCp1252 && b >= 0x80 && b < 0xA0) out += kCp1252High[b - 0x80];
    else out += b;
  }
  return true;
}

// ------------------------------------------------------------ to cards ---

// What became of one value on its way into a field.
struct FieldNote {
  bool cut = false;
  int replaced = 0;  // characters with no code page 437 form, now "?"
};

// Unicode text as the field card entry would store: code page 437, control
// characters (tabs, line breaks) as blanks, raised to upper case, cut to
// the width.
// The result goes to bytes (whose buffer is reused from card to card).
void ToField(std::u32string_view text, int width, FieldNote& note, std::string& bytes) {
  bytes.resize(text.size());
  std::size_t o = 0;
  for (char32_t c : text) {
    if (c >= 0x20 && c < 0x7F) {  // printable ASCII: itself, raised
      bytes[o++] = AsciiUpper(static_cast<char>(c));
      continue;
    }
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      bytes[o++] = ' ';
      continue;
    }
    // Above 127 nothing is raised: upper case is the ASCII letters only.
    const int b = UnicodeToCp437(c);
    if (b < 0x20) {  // none, or one of the pictures that stand for controls
      bytes[o++] = '?';
      ++note.replaced;
    } else {
      bytes[o++] = static_cast<char>(b);
    }
  }
  while (o > 0 && bytes[o - 1] == ' ') --o;
  if (o > static_cast<std::size_t>(width)) {
    note.cut = true;
    o = static_cast<std::size_t>(width);
  }
  bytes.resize(o);
}

// A card as read from a file, before conversion.
struct RawCard {
  int line = 0;
  std::array<std::u32string, kFieldCount> value;
  std::vector<std::string> not_kept;  // names of data left out
  // The values converted (ToField), with what became of each.
  ContactRecord card;
  std::array<FieldNote, kFieldCount> notes;
};

// Converts the values of raw into raw.card; bytes is a work buffer.
void Convert(RawCard& raw, std::string& bytes) {
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    raw.notes[i] = FieldNote{};
    ToField(raw.value[i], kFieldWidths[i], raw.notes[i], bytes);
    raw.card.Set(static_cast<int>(i), bytes);
  }
}

using CardSink = std::function<bool(RawCard&)>;

// Cards handed from the thread that reads the file to the one that stores
// them, in batches whose buffers go round and round. The reader runs ahead
// by a few batches at most.
class CardPipe {
 public:
  // Reader side: false once the storing side has stopped.
  bool Put(RawCard& card) {
    if (filling_ == nullptr) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopped_ || !free_.empty() || made_ < kDepth; });
      if (stopped_) return false;
      if (free_.empty()) {
        batches_[made_] = std::make_unique<Batch>();
        free_.push_back(batches_[made_++].get());
      }
      filling_ = free_.back();
      free_.pop_back();
    }
    Batch& b = *filling_;
    if (b.count == b.cards.size()) b.cards.emplace_back();
    RawCard& slot = b.cards[b.count++];
    // Swapped, not copied: the reader clears its card before filling it
    // again, and gets the buffers of a card already stored in return.
    slot.line = card.line;
    for (std::size_t i = 0; i < card.value.size(); ++i) slot.value[i].swap(card.value[i]);
    slot.not_kept.swap(card.not_kept);
    for (std::size_t i = 0; i < kFieldCount; ++i) slot.card.field[i].swap(card.card.field[i]);
    slot.notes = card.notes;
    if (b.count == kBatchSize) Send();
    return true;
  }
  // Reader side: no more cards.
  void Close() {
    if (filling_ != nullptr && filling_->count > 0) Send();
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  // Storing side: the next batch, or null at the end.
  struct Batch {
    std::vector<RawCard> cards;
    std::size_t count = 0;
  };
  Batch* Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || !full_.empty(); });
    if (full_.empty()) return nullptr;
    Batch* b = full_.front();
    full_.pop_front();
    return b;
  }
  void GiveBack(Batch* b) {
    b->count = 0;
    std::lock_guard lock(mutex_);
    free_.push_back(b);
    changed_.notify_all();
  }
  // Storing side: no more cards wanted; the reader's next Put fails.
  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr std::size_t kBatchSize = 256;
  static constexpr std::size_t kDepth = 16;

  void Send() {
    std::lock_guard lock(mutex_);
    full_.push_back(filling_);
    filling_ = nullptr;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<std::unique_ptr<Batch>, kDepth> batches_;
  std::size_t made_ = 0;
  std::vector<Batch*> free_;
  std::deque<Batch*> full_;
  Batch* filling_ = nullptr;  // the reader's alone
  bool closed_ = false, stopped_ = false;
};

// A set of 64-bit keys, open addressing: one flat array, no node per key.
class KeySet {
 public:
  // True when key was not in the set yet.
  bool Insert(std::uint64_t key) {
    if (key == 0) {  // 0 marks a free slot
      const bool added = !has_zero_;
      has_zero_ = true;
      return added;
    }
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Slot(key, mask);; i = (i + 1) & mask) {
      if (slots_[i] == key) return false;
      if (slots_[i] == 0) {
        slots_[i] = key;
        ++size_;
        return true;
      }
    }
  }

 private:
  static std::size_t Slot(std::uint64_t key, std::size_t mask) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }
  void Grow() {
    std::vector<std::uint64_t> old(slots_.empty() ? std::size_t{1} << 16 : slots_.size() * 2, 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t key : old) {
      if (key == 0) continue;
      std::size_t i = Slot(key, mask);
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = key;
    }
  }
  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
  bool has_zero_ = false;
};

// ---------------------------------------------------------------- lines ---

// Physical lines of the input with their numbers, without CR LF / LF. Reads
// the stream in large blocks.
class LineSource {
 public:
  explicit LineSource(std::istream& in) : in_(in), buffer_(kBlock) {}
  bool Next(std::string& line) {
    if (has_peek_) {
      has_peek_ = false;
      line.swap(peek_);  // both keep their buffers
      ++number_;
      return true;
    }
    if (!ReadLine(line)) return false;
    ++number_;
    if (number_ == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    return true;
  }
  // Looks at the next line without taking it.
  const std::string* Peek() {
    if (!has_peek_) {
      if (!ReadLine(peek_)) return nullptr;
      if (number_ == 0 && peek_.compare(0, 3, "\xEF\xBB\xBF") == 0) peek_.erase(0, 3);
      has_peek_ = true;
    }
    return &peek_;
  }
  int Number() const { return number_; }
  bool Failed() const { return in_.bad(); }

 private:
  static constexpr std::size_t kBlock = 1 << 20;

  bool Fill() {
    if (!in_) return false;
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    pos_ = 0;
    end_ = static_cast<std::size_t>(in_.gcount());
    return end_ > 0;
  }
  // One line without its LF (and a CR before it); false at the end of the
  // input. A last line without LF counts.
  bool ReadLine(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (pos_ == end_ && !Fill()) break;
      const char* start = buffer_.data() + pos_;
      const std::size_t left = end_ - pos_;
      const void* nl = std::memchr(start, '\n', left);
      if (nl != nullptr) {
        const auto n = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
        line.append(start, n);
        pos_ += n + 1;
        any = true;
        break;
      }
      line.append(start, left);
      pos_ = end_;
      any = true;
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

  std::istream& in_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  std::string peek_;
  bool has_peek_ = false;
  int number_ = 0;
};

std::string AtLine(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// ------------------------------------------------------------------ CSV ---

std::string Normalized(std::string_view name) {
  std::string n;
  for (char c : name)
    if (c != ' ' && c != '_' && c != '#' && c != '-' && c != '.') n += AsciiUpper(c);
  return n;
}

int FieldOfHeader(std::string_view name) {
  struct Alias {
    const char* name;
    int field;
  };
  static constexpr Alias kAliases[] = {
      {"HEADING1", 0},  {"CONTACT", 0},     {"CONTACTNAME", 0}, {"NAME", 0},         {"FULLNAME", 0},
      {"HEADING2", 1},  {"COMPANY", 1},     {"ORGANIZATION", 1}, {"ORGANISATION", 1}, {"ADDRESS", 2},
      {"STREET", 2},    {"STREETADDRESS", 2}, {"CITY", 3},       {"TOWN", 3},         {"STATE", 4},
      {"REGION", 4},    {"ZIP", 5},         {"ZIPCODE", 5},     {"POSTALCODE", 5},   {"POSTCODE", 5},
      {"COMMENTS", 6},  {"COMMENTS1", 6},   {"COMMENT", 6},     {"NOTES", 6},        {"NOTE", 6},
      {"COMMENTS2", 7}, {"PHONE1", 8},      {"PHONE", 8},       {"TELEPHONE1", 8},   {"TELEPHONE", 8},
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
  auto next_field = [&fields, &count]() -> std::string& {
    if (count == fields.size()) fields.emplace_back();
    std::string& f = fields[count++];
    f.clear();
    return f;
  };
  do {
    if (!src.Next(line)) {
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
    if (i >= line.size()) {
      next_field();
      break;
    }
  }
  fields.resize(count);
  return true;
}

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
  for (const auto& name : fields) {
    const int f = FieldOfHeader(Trim(name));
    if (f < 0) {
      std::string known;
      for (auto c : kColumnNames) known += (known.empty() ? "" : ", ") + std::string(c);
      error = AtLine(line, "the header names a column \"" + std::string(Trim(name)) +
                               "\" that is not a card field (the fields are " + known + ")");
      return false;
    }
    if (seen[static_cast<std::size_t>(f)]) {
      error = AtLine(line, "the header names the field " + std::string(kColumnNames[static_cast<std::size_t>(f)]) +
                               " twice");
      return false;
    }
    seen[static_cast<std::size_t>(f)] = true;
    map.push_back(f);
  }
  RawCard card;
  while (ReadCsvRecord(src, text, fields, line, error)) {
    if (fields.size() != map.size()) {
      error = AtLine(line, std::to_string(fields.size()) + " fields where the header has " +
                               std::to_string(map.size()));
      return false;
    }
    for (auto& v : card.value) v.clear();
    card.line = line;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (!DecodeUtf8(fields[k], card.value[static_cast<std::size_t>(map[k])])) {
        error = AtLine(line, "the text is not UTF-8");
        return false;
      }
    }
    if (!sink(card)) return false;
  }
  if (src.Failed()) error = "the file cannot be read";
  return error.empty();
}

std::string CsvField(std::string_view bytes) {
  const std::string utf8 = Cp437ToUtf8(bytes);
  const bool quote = utf8.find_first_of(",\"\r\n") != std::string::npos || (!utf8.empty() && utf8.front() == ' ');
  if (!quote) return utf8;
  std::string q = "\"";
  for (char c : utf8) {
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  return q;
}

// ---------------------------------------------------------------- vCard ---

struct ContentLine {
  int line = 0;
  bool quoted_printable = false;
  bool binary = false;
  std::string name;  // upper case, without group
  std::vector<std::pair<std::string, std::string>> params;  // upper-case key, value
  std::string value;  // raw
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
      if (v == "QUOTED-PRINTABLE" || v == "BASE64" || v == "8BIT" || v == "7BIT") cl.params.emplace_back("ENCODING", v);
      else cl.params.emplace_back("TYPE", v);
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
  VCardReader(std::istream& in, const CardSink& sink, std::string& error) : src_(in), sink_(sink), error_(error) {}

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
    for (const std::string* next; (next = src_.Peek()) != nullptr && !next->empty() &&
                                  ((*next)[0] == ' ' || (*next)[0] == '\t');) {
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
      for (const std::string* next; (next = src_.Peek()) != nullptr && !Trim(*next).empty() &&
                                    next->find(':') == std::string::npos;) {
        std::string more;
        src_.Next(more);
      }
    }
    return true;
  }

  void StartCard(int line) {
    for (auto& v : card_.value) v.clear();
    card_.not_kept.clear();
    card_.line = line;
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

  // The text of a value: transfer encoding (unless already undone),
  // character set, escapes.
  bool Text(const ContentLine& cl, std::string_view raw, std::u32string& out, bool decoded = false) {
    const std::string* charset = cl.params.empty() ? nullptr : cl.Param("CHARSET");
    const bool plain = (decoded || !cl.quoted_printable) && raw.find('\\') == std::string_view::npos;
    if (plain && charset == nullptr && DecodeUtf8(raw, out)) return true;
    scratch_.assign(raw);
    if (!decoded && cl.quoted_printable) scratch_ = DecodeQuotedPrintable(scratch_);
    if (scratch_.find('\\') != std::string::npos) scratch_ = Unescape(scratch_);
    Charset cs = Charset::kUtf8;
    if (charset != nullptr) {
      cs = CharsetNamed(*charset);
      if (cs == Charset::kUnknown) return Fail(cl.line, "the character set \"" + *charset + "\" is not known");
    }
    if (DecodeCharset(scratch_, cs, out)) return true;
    if (version_ == "2.1"sv && charset == nullptr) return DecodeCharset(scratch_, Charset::kLatin1, out);
    return Fail(cl.line, "the text is not valid " + std::string(cs == Charset::kUtf8 ? "UTF-8" : "text"));
  }

  // The parts of a structured value, split at its unescaped semicolons
  // (escapes are undone part by part).
  bool Components(const ContentLine& cl, Parts& out) {
    out.clear();
    if (cl.quoted_printable) raw_ = DecodeQuotedPrintable(cl.value);
    const std::string_view v = cl.quoted_printable ? std::string_view(raw_) : std::string_view(cl.value);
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
        return Fail(cl.line, "vCard version \"" + v + "\" is not one of 2.1, 3.0 and 4.0");
      version_ = v;
      return true;
    }
    if (n == "FN"sv) {
      if (!Text(cl, cl.value, text32_)) return false;
      if (!has_fn_) fn_ = text32_;
      has_fn_ = true;
      return true;
    }
    if (n == "N"sv) return n_.empty() ? Components(cl, n_) : true;
    if (n == "ORG"sv) return org_.empty() ? Components(cl, org_) : true;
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
    static constexpr std::string_view kQuiet[] = {"UID", "PRODID", "REV", "KIND", "SOURCE", "NAME", "PROFILE", "CLIENTPIDMAP"};
    for (const std::string_view q : kQuiet)
      if (n == q) return true;
    if (n.compare(0, 2, "X-") != 0) NotKept(n);
    else NotKept("X- properties");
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
      else v[0] = fn_;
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

// vCard 3.0 text value escapes.
std::string EscapeText(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    if (c == '\\' || c == ',' || c == ';') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// Folds a content line at 75 octets, never inside a UTF-8 sequence.
void AppendFolded(std::string& out, const std::string& line) {
  std::size_t start = 0;
  std::size_t limit = 75;
  while (line.size() - start > limit) {
    std::size_t cut = start + limit;
    while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line, start, cut - start);
    out += "\r\n ";
    start = cut;
    limit = 74;
  }
  out.append(line, start, std::string::npos);
  out += "\r\n";
}

std::string Field(const ContactRecord& card, int i) { return Cp437ToUtf8(card.Trimmed(i)); }

std::uint64_t Fnv1a(std::string_view s, std::uint64_t h = 1469598103934665603ull) {
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// The name split for N: "SMITH, JOHN" is family, given; "JOHN SMITH" is
// given words, then the family name.
std::pair<std::string, std::string> FamilyAndGiven(std::string_view name) {
  name = Trim(name);
  const auto comma = name.find(',');
  if (comma != std::string_view::npos) return {std::string(Trim(name.substr(0, comma))), std::string(Trim(name.substr(comma + 1)))};
  const auto space = name.rfind(' ');
  if (space == std::string_view::npos) return {std::string(name), ""};
  return {std::string(Trim(name.substr(space + 1))), std::string(Trim(name.substr(0, space)))};
}

}  // namespace

bool ParseCardFormat(std::string_view text, CardFormat& format) {
  if (SameText(text, "csv")) {
    format = CardFormat::kCsv;
    return true;
  }
  if (SameText(text, "vcard") || SameText(text, "vcf")) {
    format = CardFormat::kVCard;
    return true;
  }
  return false;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) out += c;
    else AppendUtf8(out, Cp437ToUnicode(b));
  }
  return out;
}

std::string CsvHeader() {
  std::string h;
  for (auto c : kColumnNames) h += (h.empty() ? "" : ",") + std::string(c);
  return h + "\r\n";
}

std::string CsvRecord(const ContactRecord& card) {
  std::string r;
  for (int i = 0; i < kFieldCount; ++i) {
    if (i > 0) r += ',';
    r += CsvField(card.Trimmed(i));
  }
  return r + "\r\n";
}

std::string VCardOf(const ContactRecord& card, std::int64_t id) {
  const std::string name = Field(card, 0), company = Field(card, 1);
  std::string out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  std::uint64_t h = Fnv1a(std::to_string(id));
  h = Fnv1a(card.field[0], Fnv1a("\x1f", h));
  h = Fnv1a(card.field[1], h);
  char uid[17];
  static constexpr char kHex[] = "0123456789abcdef";
  for (int k = 0; k < 16; ++k) uid[k] = kHex[(h >> (60 - 4 * k)) & 0xF];
  uid[16] = '\0';
  AppendFolded(out, "UID:morvane-" + std::to_string(id) + "-" + uid);
  // FN is required: the name, else the company, else the first value.
  std::string fn = name.empty() ? company : name;
  for (int i = 2; fn.empty() && i < kFieldCount; ++i) fn = Field(card, i);
  AppendFolded(out, "FN:" + EscapeText(fn));
  const auto [family, given] = FamilyAndGiven(name);
  AppendFolded(out, "N:" + EscapeText(family) + ";" + EscapeText(given) + ";;;");
  if (!company.empty()) AppendFolded(out, "ORG:" + EscapeText(company));
  const std::string street = Field(card, 2), city = Field(card, 3), state = Field(card, 4), zip = Field(card, 5);
  if (!(street + city + state + zip).empty())
    AppendFolded(out, "ADR:;;" + EscapeText(street) + ";" + EscapeText(city) + ";" + EscapeText(state) + ";" +
                          EscapeText(zip) + ";");
  const std::string phone1 = Field(card, 8), phone2 = Field(card, 9);
  if (!phone1.empty()) AppendFolded(out, "TEL;TYPE=VOICE,PREF:" + EscapeText(phone1));
  if (!phone2.empty()) AppendFolded(out, "TEL;TYPE=VOICE:" + EscapeText(phone2));
  const std::string c1 = Field(card, 6), c2 = Field(card, 7);
  if (!c1.empty() || !c2.empty()) AppendFolded(out, "NOTE:" + EscapeText(c2.empty() ? c1 : c1 + "\n" + c2));
  out += "END:VCARD\r\n";
  return out;
}

bool ExportCards(ContactTable& table, CardFormat format, std::ostream& out, std::int64_t& count,
                 std::string& error) {
  count = 0;
  if (format == CardFormat::kCsv) out << CsvHeader();
  std::string chunk;
  const bool ok = table.ForEach("Names", [&](const ContactRecord& card, std::int64_t id) {
    chunk += format == CardFormat::kCsv ? CsvRecord(card) : VCardOf(card, id);
    ++count;
    if (chunk.size() > (1u << 16)) {
      out << chunk;
      chunk.clear();
    }
    return static_cast<bool>(out);
  });
  out << chunk;
  out.flush();
  if (!ok) {
    error = table.LastError();
    return false;
  }
  if (!out) {
    error = "the cards could not be written out";
    return false;
  }
  return true;
}

bool ImportCards(ContactTable& table, CardFormat format, std::istream& in, bool dry_run, std::ostream& report,
                 ImportSummary& summary, std::string& error) {
  summary = ImportSummary{};
  error.clear();
  // Name and phone of every card already there, to tell likely duplicates.
  KeySet known;
  auto key_of = [](const ContactRecord& c) {
    const int who = c.Trimmed(0).empty() ? 1 : 0;
    return Fnv1a(c.Trimmed(8), Fnv1a("\x1f", Fnv1a(c.Trimmed(who), who == 0 ? 17 : 29)));
  };
  if (table.RecordCount() > 0 &&
      !table.ForEach("", [&](const ContactRecord& c, std::int64_t) {
        known.Insert(key_of(c));
        return true;
      })) {
    error = table.LastError();
    return false;
  }
  if (!dry_run && !table.BeginBatch()) {
    error = table.LastError();
    return false;
  }
  bool store_failed = false;
  // Takes a card read and converted (Convert) by the reading thread.
  const CardSink sink = [&](RawCard& raw) {
    ++summary.read;
    const ContactRecord& card = raw.card;
    const auto where = [&raw] { return "line " + std::to_string(raw.line) + ": "; };
    bool any_cut = false, any_replaced = false;
    for (int i = 0; i < kFieldCount; ++i) {
      const FieldNote& note = raw.notes[static_cast<std::size_t>(i)];
      if (note.cut || note.replaced) {
        std::string who = std::string(card.Trimmed(0).empty() ? card.Trimmed(1) : card.Trimmed(0));
        who = Cp437ToUtf8(who);
        if (note.cut) {
          report << where() << "card \"" << who << "\": " << kColumnNames[static_cast<std::size_t>(i)] << " cut to "
                 << kFieldWidths[static_cast<std::size_t>(i)] << " characters\n";
          any_cut = true;
        }
        if (note.replaced) {
          report << where() << "card \"" << who << "\": " << kColumnNames[static_cast<std::size_t>(i)] << " has "
                 << note.replaced << " character" << (note.replaced == 1 ? "" : "s")
                 << " that code page 437 cannot show, stored as \"?\"\n";
          any_replaced = true;
        }
      }
    }
    for (const auto& what : raw.not_kept) ++summary.not_kept[what];
    if (card.Trimmed(0).find_first_not_of(' ') == std::string_view::npos &&
        card.Trimmed(1).find_first_not_of(' ') == std::string_view::npos) {
      report << where() << "no contact name and no company: not added\n";
      ++summary.skipped;
      return true;
    }
    summary.cut += any_cut;
    summary.unmappable += any_replaced;
    if (!known.Insert(key_of(card))) {
      report << where() << "card \"" << Cp437ToUtf8(card.Trimmed(card.Trimmed(0).empty() ? 1 : 0))
             << "\" looks like a duplicate (same name and phone as another card); added all the same\n";
      ++summary.duplicates;
    }
    if (!dry_run && !table.Insert(card)) {
      store_failed = true;
      error = table.LastError();
      return false;
    }
    ++summary.added;
    return true;
  };
  // The file is read and parsed on a second thread while this one converts
  // and stores the cards, in the file's order.
  CardPipe pipe;
  std::string read_error;
  bool read_ok = true;
  std::thread reader([&pipe, &read_error, &read_ok, &in, format] {
    std::string bytes;
    const CardSink put = [&pipe, &bytes](RawCard& raw) {
      Convert(raw, bytes);
      return pipe.Put(raw);
    };
    try {
      read_ok = format == CardFormat::kCsv ? ReadCsv(in, put, read_error) : VCardReader(in, put, read_error).Run();
    } catch (const std::exception&) {
      read_ok = false;
      read_error = "the file cannot be read (out of memory)";
    }
    pipe.Close();
  });
  bool sink_ok = true;
  while (CardPipe::Batch* batch = pipe.Take()) {
    for (std::size_t i = 0; i < batch->count && sink_ok; ++i) sink_ok = sink(batch->cards[i]);
    pipe.GiveBack(batch);
    if (!sink_ok) break;
  }
  pipe.Stop();
  reader.join();
  if (sink_ok && !read_ok) error = read_error;
  if (!sink_ok || !read_ok) {
    if (!dry_run) table.RollbackBatch();
    if (error.empty()) error = store_failed ? "the cards could not be stored" : "the file cannot be read";
    summary.added = 0;
    return false;
  }
  if (!dry_run && !table.CommitBatch()) {
    error = table.LastError();
    summary.added = 0;
    return false;
  }
  return true;
}

}  // namespace morvane
