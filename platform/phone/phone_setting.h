// MORVANE_PHONE: which telephone the dialer rings, and the number it dials.
//   unset, empty or "modem"  the Hayes modem on the chosen serial port
//   "baresip"                a running baresip softphone on its control port
//                            127.0.0.1:4444
//   "baresip:HOST:PORT"      the same on another address (HOST a numeric
//                            address, [v6] in brackets, or localhost)
//   anything else            a command: words split at blanks ('single' and
//                            "double" quotes and \ group them), run without a
//                            shell, with {number} in any word replaced by the
//                            number (appended as the last word when no word
//                            holds it)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct PhoneSetting {
  enum class Kind { Modem, Softphone, Command } kind = Kind::Modem;
  std::string host = "127.0.0.1";  // Softphone
  int port = 4444;
  std::vector<std::string> words;  // Command: the words, {number} unreplaced
  std::string error;               // not empty: the setting cannot be used
};

inline constexpr std::string_view kPhoneSettingName = "MORVANE_PHONE";

// The setting's meaning; nullptr is unset.
PhoneSetting ParsePhoneSetting(const char* value);
// The setting of this run (the environment's MORVANE_PHONE).
PhoneSetting PhoneSettingOfRun();

// The number as a telephone dials it: the dialable characters of text only
// (digits, "+", "*", "#"; everything else, blanks included, dropped).
std::string DialableNumber(std::string_view text);

// The command's argument vector for number: each {number} replaced, the
// number appended when no word holds it.
std::vector<std::string> CommandWords(const std::vector<std::string>& words, const std::string& number);

}  // namespace morvane
