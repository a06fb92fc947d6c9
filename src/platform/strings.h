// Small text helpers shared by the parsers and the printers: integer reading with the
// service's clamping rules, comma splits that keep empty pieces, secret masking.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The mask every secret is shown as; an empty secret stays empty.
inline constexpr std::string_view kMasked = "******";
std::string Mask(std::string_view secret);

struct IntReading {
  std::int64_t value = 0;  // 0 for text that is no number, the nearest limit when out of range
  bool ok = false;         // false for both of those cases
  bool out_of_range = false;
};
// Reads an optional sign followed by decimal digits, nothing else.
IntReading ParseInt(std::string_view text);
// Why the text is no 64-bit integer, naming it: parsing "x": invalid syntax, or
// parsing "x": value out of range.
std::string IntError(std::string_view text);

// Splits at every separator; empty pieces are kept and nothing is trimmed.
std::vector<std::string> Split(std::string_view text, char sep);

std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);
bool EqualFold(std::string_view a, std::string_view b);  // ASCII case-insensitive equality
bool EndsWith(std::string_view text, std::string_view suffix);

}  // namespace platform
