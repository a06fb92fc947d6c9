// Small text helpers shared by the parsers and the printers: integer reading with the
// service's clamping rules, comma splits that keep empty pieces, secret masking, and the
// inline copies of the short runs a long list is made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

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
    const std::uint64_t word = 0x0101010101010101ULL * static_cast<unsigned char>(byte);
    std::memcpy(to, &word, 8);
    std::memcpy(to + n - 8, &word, 8);
  } else if (n >= 4) {
    const std::uint32_t word = 0x01010101U * static_cast<unsigned char>(byte);
    std::memcpy(to, &word, 4);
    std::memcpy(to + n - 4, &word, 4);
  } else if (n > 0) {
    to[0] = byte;
    to[n / 2] = byte;
    to[n - 1] = byte;
  }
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
// The text as a TOML basic string: in quotes, with quotes, backslashes and control characters
// escaped, for a file the TOML reader reads back as it was.
std::string TomlString(std::string_view text);

}  // namespace platform
