// Small text helpers of the card exchange.
#include "app/exchange_text.h"

namespace morvane::exchange {

std::string UpperAscii(std::string_view s) {
  std::string u(s);
  for (auto& c : u) c = AsciiUpper(c);
  return u;
}

// The size check keeps b[i] in range and stops a mere prefix from matching.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// The result points into v's own storage, so that text must outlive it; a carriage return is kept.
std::string_view Trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

std::string AtLine(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// Passing one result as the next call's h continues the hash across pieces; empty s returns h
// unchanged.
std::uint64_t Fnv1a(std::string_view s, std::uint64_t h) {
  for (char c : s) {
    // Without the cast, a negative char would sign-extend and flip h's upper bits.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace morvane::exchange
