#include "platform/strings.h"

#include <fmt/format.h>

#include <limits>

namespace platform {

// The mask has a fixed length, so it does not reveal how long the secret is.
std::string Mask(std::string_view secret) {
  return secret.empty() ? std::string() : std::string(kMasked);
}

IntReading ParseInt(std::string_view text) {
  IntReading out;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return out;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // |INT64_MIN|
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return out;
    // After an overflow the scan goes on, because a later non-digit still makes the text invalid
    // rather than out of range.
    if (!overflow) {
      // Tests before multiplying: at magnitude 922337203685477580 a digit 8 is accepted and
      // reaches 2^63, while a 9 overflows.
      if (magnitude > (kLimit - static_cast<std::uint64_t>(c - '0')) / 10) {
        overflow = true;
      } else {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
      }
    }
  }
  // 2^63 itself fits only as a negative number.
  if (!negative && magnitude == kLimit) overflow = true;
  if (overflow) {
    out.out_of_range = true;
    out.value = negative ? std::numeric_limits<std::int64_t>::min()
                         : std::numeric_limits<std::int64_t>::max();
    return out;
  }
  // Negating while still unsigned lets 2^63 become INT64_MIN without a signed overflow.
  out.value =
      negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  out.ok = true;
  return out;
}

std::string IntError(std::string_view text) {
  // The text is quoted with its quotes, backslashes and control bytes escaped, so the
  // message stays one readable line whatever was typed.
  std::string quoted = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xf];
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  // Meant for text that ParseInt refused; a valid number would be called invalid syntax.
  const char* reason = ParseInt(text).out_of_range ? "value out of range" : "invalid syntax";
  return "parsing " + quoted + ": " + reason;
}

std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t pos = text.find(sep, start);
    if (pos == std::string_view::npos) {
      // The rest after the last separator is a piece even when empty, so "a," gives two pieces and
      // empty text gives one.
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

std::string ToUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ToLower(a) == ToLower(b);
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  // The size test comes first because the subtraction is unsigned and would wrap for a longer
  // suffix.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string TomlString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\u{:04X}", byte);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace platform
