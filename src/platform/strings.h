// Small text helpers shared by the parsers and the printers: integer reading with the
// service's clamping rules, comma splits that keep empty pieces, secret masking, the
// word-at-a-time scan of plain runs and the inline copies of short ones.
#pragma once

#include <bit>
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

// A position at or after `pos` from which the caller looks at the bytes one by one: the first
// byte `flags` marks, the end when none does, or (where less than a word is left of a text
// shorter than one) `pos` itself. Subtraction borrows run towards later bytes, so the first
// flag of a word, read in memory order, is a byte that really stops.
template <class Flags>
std::size_t SkipPlainWords(std::string_view text, std::size_t pos, Flags flags) {
  auto marks = [&](std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    return flags(word) & kByteHighs;
  };
  if constexpr (std::endian::native != std::endian::little) {
    while (pos + 8 <= text.size() && marks(pos) == 0) pos += 8;
    return pos;
  } else {
    for (; pos + 8 <= text.size(); pos += 8) {
      if (std::uint64_t m = marks(pos)) return pos + std::countr_zero(m) / 8;
    }
    if (pos >= text.size() || text.size() < 8) return pos;
    // The last word, overlapping bytes before `pos`: their marks (and what they borrow from
    // the bytes after them) are dropped, which can only leave a mark too early.
    const std::size_t last = text.size() - 8;
    const std::uint64_t m = marks(last) & (~std::uint64_t{0} << (8 * (pos - last)));
    return m == 0 ? text.size() : last + std::countr_zero(m) / 8;
  }
}

// Copies `n` bytes between buffers that do not overlap, or fills them with one byte: inline
// for the short runs a table is made of, where a call to the library's memcpy or memset costs
// more than the copy (a long list makes a million of them).
inline void CopyShort(char* to, const char* from, std::size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n > 16) {  // sixteen bytes at each end
    char head[16], tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + n - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + n - 16, tail, 16);
  } else if (n >= 8) {  // two words, overlapping when n < 16
    std::uint64_t head = 0, tail = 0;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head = 0, tail = 0;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

inline void FillShort(char* to, char byte, std::size_t n) {
  if (n > 16) {
    std::memset(to, byte, n);
  } else if (n >= 8) {
    const std::uint64_t word = EachByte(static_cast<unsigned char>(byte));
    std::memcpy(to, &word, 8);
    std::memcpy(to + n - 8, &word, 8);
  } else if (n >= 4) {
    const auto word = static_cast<std::uint32_t>(EachByte(static_cast<unsigned char>(byte)));
    std::memcpy(to, &word, 4);
    std::memcpy(to + n - 4, &word, 4);
  } else if (n > 0) {
    to[0] = byte;
    to[n / 2] = byte;
    to[n - 1] = byte;
  }
}

// Whether the `n` bytes at `a` and at `b` are the same, inline for short keys.
inline bool EqualShort(const char* a, const char* b, std::size_t n) {
  if (n > 16) return std::memcmp(a, b, n) == 0;
  auto differ = [&](std::size_t at, auto word) {
    decltype(word) x = 0, y = 0;
    std::memcpy(&x, a + at, sizeof x);
    std::memcpy(&y, b + at, sizeof y);
    return x != y;
  };
  if (n >= 8) return !differ(0, std::uint64_t{}) && !differ(n - 8, std::uint64_t{});
  if (n >= 4) return !differ(0, std::uint32_t{}) && !differ(n - 4, std::uint32_t{});
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Sets `out` to `size` bytes, keeping those it has up to that size and leaving the rest to
// `fill(data)`, without first zeroing them.
template <class Fill>
void ResizeAndFill(std::string& out, std::size_t size, Fill fill) {
  // The size is returned as asked: g++ 12's library hands the operation the capacity it grew
  // to, not the size asked for.
  out.resize_and_overwrite(size, [&](char* data, std::size_t) {
    fill(data);
    return size;
  });
}

// out = text, for the loops that fill many short strings: no general replace with its checks
// for overlap, so `text` must not view `out`.
inline void AssignText(std::string& out, std::string_view text) {
  ResizeAndFill(out, text.size(), [&](char* data) { CopyShort(data, text.data(), text.size()); });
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
