// Small text helpers shared by the parsers and the printers: integer reading with the
// service's clamping rules, comma splits that keep empty pieces, secret masking, and the
// eight-bytes-at-a-time scan of long plain runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Scanning text a word of eight bytes at a time, for the loops that look for a few kinds of
// byte in long runs of plain ones. A word's flags set the high bit of each byte that may stop
// the run; a flag past a byte that really stops is harmless (a borrow), a missed one is not.
inline constexpr std::uint64_t kByteOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kByteHighs = 0x8080808080808080ULL;
constexpr std::uint64_t EachByte(unsigned char byte) { return kByteOnes * byte; }
// Flags the bytes of `word` below `limit` (at most 0x80).
constexpr std::uint64_t BytesBelow(std::uint64_t word, unsigned char limit) {
  return (word - EachByte(limit)) & ~word;
}
constexpr std::uint64_t ZeroBytes(std::uint64_t word) { return BytesBelow(word, 1); }

// The first position at or after `pos` whose word `flags` marks, or where less than a word is
// left: from there the caller looks at the bytes one by one.
template <class Flags>
std::size_t SkipPlainWords(std::string_view text, std::size_t pos, Flags flags) {
  while (pos + 8 <= text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + pos, sizeof word);
    if ((flags(word) & kByteHighs) != 0) break;
    pos += 8;
  }
  return pos;
}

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
