// JSON string quoting as the service and its users expect it: HTML-safe escapes, the two
// Unicode line separators escaped, and every invalid UTF-8 byte replaced by \ufffd.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// What stands in for bytes that are no UTF-8, in JSON written and read alike: U+FFFD.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The text as one JSON string literal, quotes included.
std::string JsonQuote(std::string_view text);
// Appends the quoted literal to out.
void AppendJsonQuoted(std::string& out, std::string_view text);
// Appends the text as it stands between the quotes of its literal.
void AppendJsonEscaped(std::string& out, std::string_view text);

// Length of the well-formed UTF-8 sequence starting at text[at], or 0 when the byte there
// does not start one (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut off).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// The text with each byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD.
std::string ToValidUtf8(std::string_view text);

}  // namespace platform
