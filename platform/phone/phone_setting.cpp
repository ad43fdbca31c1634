// Reading MORVANE_PHONE, the dialable part of a card's number, and the
// command's words.
#include "platform/phone/phone_setting.h"

#include <arpa/inet.h>

#include <cstdlib>

namespace morvane {
namespace {

// ParsePhoneSetting cuts off the "baresip:" prefix by this name's length plus one but compares it
// with a literal of its own, so the two must change together.
constexpr std::string_view kSoftphoneName = "baresip";
constexpr std::string_view kNumberPlace = "{number}";

bool IsNumericHost(const std::string& host) {
  // Sixteen bytes hold an IPv6 address, the larger of the two kinds. The converted bytes are
  // dropped, since just the success of inet_pton counts here; no name is looked up.
  unsigned char address[16];
  return ::inet_pton(AF_INET, host.c_str(), address) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// "HOST:PORT" after "baresip:".
bool ParseAddress(std::string_view text, PhoneSetting& setting) {
  // The last colon parts host from port, so the colons of an IPv6 address stay with the host:
  // "[::1]:5060" gives "[::1]" and "5060". The brackets must then go, because inet_pton does not
  // accept them.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string host(text.substr(0, colon));
  const std::string_view port = text.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost") host = "127.0.0.1";
  // At most five digits keep number at 99999 or less, so the sum below cannot overflow; the range
  // check after it turns away 0 and 65536 upwards.
  if (!IsNumericHost(host) || port.empty() || port.size() > 5) return false;
  int number = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 65535) return false;
  setting.host = host;
  setting.port = number;
  return true;
}

// Splits a command line into words as a shell would split plain words, with
// nothing expanded: blanks separate, quotes group, a backslash takes the next
// character as it is (inside single quotes it is an ordinary character).
bool SplitWords(std::string_view text, std::vector<std::string>& words) {
  std::string word;
  // Kept apart from word so that an empty quoted word counts: '' sets it while word stays empty,
  // and an empty argument is pushed. Quotes do not end a word either: a'b c'd becomes the one word
  // "ab cd".
  bool in_word = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\') {
      if (++i == text.size()) return false;
      word += text[i];
    } else if (c == '\'' || c == '"') {
      std::size_t k = i + 1;
      for (; k < text.size() && text[k] != c; ++k) {
        if (c == '"' && text[k] == '\\' && k + 1 < text.size()) ++k;
        word += text[k];
      }
      if (k == text.size()) return false;
      i = k;
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  return true;
}

}  // namespace

PhoneSetting ParsePhoneSetting(const char* value) {
  PhoneSetting setting;
  const std::string_view text = value != nullptr ? value : "";
  if (text.empty() || text == "modem") return setting;
  if (text == kSoftphoneName) {
    setting.kind = PhoneSetting::Kind::Softphone;
    return setting;
  }
  // The colon is part of the test, so "baresip -v" does not match and goes on to be split as a
  // command.
  if (text.substr(0, kSoftphoneName.size() + 1) == "baresip:") {
    setting.kind = PhoneSetting::Kind::Softphone;
    if (!ParseAddress(text.substr(kSoftphoneName.size() + 1), setting))
      setting.error = "MORVANE_PHONE: not baresip:HOST:PORT";
    return setting;
  }
  setting.kind = PhoneSetting::Kind::Command;
  if (!SplitWords(text, setting.words)) {
    setting.error = "MORVANE_PHONE: a quote is not closed";
  } else if (setting.words.empty()) {
    setting.kind = PhoneSetting::Kind::Modem;  // blanks only: as unset
  }
  return setting;
}

// getenv needs a terminating NUL, which data() gives here because the view covers a whole string
// literal.
PhoneSetting PhoneSettingOfRun() { return ParsePhoneSetting(std::getenv(kPhoneSettingName.data())); }

std::string DialableNumber(std::string_view text) {
  std::string number;
  for (const char c : text)
    if ((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#') number += c;
  return number;
}

std::vector<std::string> CommandWords(const std::vector<std::string>& words, const std::string& number) {
  std::vector<std::string> argv;
  bool placed = false;
  for (std::string word : words) {
    // The search goes on behind the number just put in, so inserted text is not searched again and
    // the loop ends. With "+4930", "tel:{number}" becomes "tel:+4930".
    for (auto at = word.find(kNumberPlace); at != std::string::npos;
         at = word.find(kNumberPlace, at + number.size())) {
      word.replace(at, kNumberPlace.size(), number);
      placed = true;
    }
    argv.push_back(std::move(word));
  }
  if (!placed) argv.push_back(number);
  return argv;
}

}  // namespace morvane
