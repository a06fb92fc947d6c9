/*
 * Escapes text for JSON and repairs broken UTF-8, with Utf8SequenceLength as the one judge of what
 * is well formed. ToValidUtf8 and AppendJsonEscaped both advance by the length it returns, or by a
 * single byte when it returns 0, so a bad byte never swallows a good one after it. No state is
 * kept between calls, so a long text may be escaped in pieces, provided no cut splits a sequence.
 */
#include "platform/json.h"

namespace platform {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  // Past the end this yields 0, which is no continuation byte, so a sequence cut off by the end of
  // the text fails the range checks below.
  auto byte = [&](std::size_t i) -> unsigned char {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  unsigned char c = byte(at);
  if (at >= text.size()) return 0;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return isContinuation(byte(at + 1)) ? 2 : 0;
  // The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  std::size_t length = 0;
  if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) lo = 0xA0;
    // ED A0 80 would encode the surrogate U+D800; its second byte exceeds 9F, so the result is 0.
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  unsigned char second = byte(at + 1);
  if (second < lo || second > hi) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!isContinuation(byte(at + i))) return 0;
  }
  return length;
}

std::string ToValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = Utf8SequenceLength(text, i);
    if (n == 0) {
      // E4 BD followed by "A" gives two replacements, then "A".
      out.append(kReplacement);
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

void AppendJsonQuoted(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  AppendJsonEscaped(out, text);
  out.push_back('"');
}

void AppendJsonEscaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out.append("\\\"");
          break;
        case '\\':
          out.append("\\\\");
          break;
        case '\n':
          out.append("\\n");
          break;
        case '\r':
          out.append("\\r");
          break;
        case '\t':
          out.append("\\t");
          break;
        default:
          // Control characters, and the three that could open markup when the text lands in a page.
          if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            out.append("\\u00");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    std::size_t n = Utf8SequenceLength(text, i);
    if (n == 0) {
      out.append("\\ufffd");
      ++i;
      continue;
    }
    // U+2028 and U+2029 end a line in JavaScript source, so they are never written raw.
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80) {
      // A length of 3 guarantees that text[i + 2] exists; other characters starting E2 80 are
      // copied unchanged below.
      unsigned char last = static_cast<unsigned char>(text[i + 2]);
      if (last == 0xA8 || last == 0xA9) {
        out.append(last == 0xA8 ? "\\u2028" : "\\u2029");
        i += 3;
        continue;
      }
    }
    out.append(text.substr(i, n));
    i += n;
  }
}

std::string JsonQuote(std::string_view text) {
  std::string out;
  AppendJsonQuoted(out, text);
  return out;
}

}  // namespace platform
