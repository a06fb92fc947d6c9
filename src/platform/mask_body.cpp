#include "platform/mask_body.h"

#include <array>

#include "platform/json.h"
#include "platform/strings.h"

namespace platform {

namespace {

// The last two are the secret command-line options as the service echoes them in Params.
constexpr std::array<std::string_view, 7> kSecretKeys = {
    "AccessKeySecret", "Token",   "JuiceFsToken",    "Zo7AccessKeySecret",
    "SparkPassword",   "--token", "--zo7-secret-key"};

// JSON nested in a string, in a string...: deeper than this, nobody writes answers.
constexpr std::size_t kDeepestQuote = 15;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Past the blanks at text[at], for JSON written `slashes` deep: there a line end or a tab
// between a key and its value is written escaped, with half as many backslashes again
// ("\n" one level deep).
std::size_t skipBlanks(std::string_view text, std::size_t at, std::size_t slashes) {
  const std::size_t escape = (slashes + 1) / 2;
  while (at < text.size()) {
    if (isBlank(text[at])) {
      ++at;
      continue;
    }
    if (escape == 0 || at + escape >= text.size()) break;
    std::size_t i = 0;
    while (i < escape && text[at + i] == '\\') ++i;
    char c = text[at + escape];
    if (i < escape || (c != 'n' && c != 't' && c != 'r')) break;
    at += escape + 1;
  }
  return at;
}

// How many backslashes stand right before text[at], looking no further back than `from`.
std::size_t backslashesBefore(std::string_view text, std::size_t at, std::size_t from = 0) {
  std::size_t n = 0;
  while (at > from + n && text[at - 1 - n] == '\\') ++n;
  return n;
}

// A quote as written at one depth of nesting: 0, 1, 3, 7... backslashes before it.
bool quoteAt(std::string_view text, std::size_t at, std::size_t slashes) {
  if (at + slashes >= text.size() || text[at + slashes] != '"') return false;
  for (std::size_t i = 0; i < slashes; ++i) {
    if (text[at + i] != '\\') return false;
  }
  return true;
}

// When a quoted secret key opens with the quote at text[at] (written with `slashes`
// backslashes before it) and a string value follows, the start of the value; otherwise npos.
std::size_t secretValueStart(std::string_view text, std::size_t at, std::size_t slashes) {
  for (std::string_view key : kSecretKeys) {
    std::size_t end = at + 1 + key.size();
    if (!quoteAt(text, end, slashes)) continue;
    if (!EqualFold(text.substr(at + 1, key.size()), key)) continue;
    std::size_t colon = skipBlanks(text, end + slashes + 1, slashes);
    if (colon >= text.size() || text[colon] != ':') return std::string_view::npos;
    std::size_t quote = skipBlanks(text, colon + 1, slashes);
    if (!quoteAt(text, quote, slashes)) return std::string_view::npos;
    return quote + slashes + 1;
  }
  return std::string_view::npos;
}

struct ValueEnd {
  std::size_t end;   // where the value ends
  std::size_t next;  // where the search for keys goes on
};

// Where the value starting at `begin` ends: at the first quote that is not one of its own
// escaped quotes (whose run of backslashes, the value's escaped backslashes taken away, is
// 2 * slashes + 1). That is its closing quote, or, in text cut short or ill-formed, the
// closing quote of a string around it; the end of the text when the text ends first.
ValueEnd valueEnd(std::string_view text, std::size_t begin, std::size_t slashes) {
  const std::size_t period = 2 * (slashes + 1);
  for (std::size_t q = text.find('"', begin); q != std::string_view::npos;
       q = text.find('"', q + 1)) {
    const std::size_t own = backslashesBefore(text, q, begin) % period;
    if (own == period - 1) continue;
    if (own == slashes) return {q - own, q + 1};
    return {q - own, q};  // a shallower string ends here: its quote is looked at again
  }
  return {text.size(), text.size()};
}

// Where a URL's written form ends: at a blank, a quote or an escape (JSON around it), and at
// every character JSON writes escaped, so that a URL ends at the same place in a text and in
// that text written as a JSON string.
bool endsUrl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return isBlank(c) || c == '"' || c == '\'' || c == '\\' || c == '<' || c == '>' || byte < 0x20;
}

// The length of the URL character at text[at], or 0 where the URL ends.
std::size_t urlCharacter(std::string_view text, std::size_t at) {
  // "&" goes on the URL as it is and as JSON writes it, which may be in a password.
  if (text.substr(at, 6) == "\\u0026") return 6;
  if (endsUrl(text[at])) return 0;
  if (static_cast<unsigned char>(text[at]) < 0x80) return 1;
  // A broken sequence and the two JavaScript line ends are written escaped.
  const std::size_t n = Utf8SequenceLength(text, at);
  if (n == 3 && text.substr(at, 2) == "\xE2\x80" &&
      (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
    return 0;
  }
  return n;
}

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

struct Span {
  std::size_t begin = std::string_view::npos;
  std::size_t end = 0;
};

// The password of the URL whose authority starts at text[start], or none.
Span urlPassword(std::string_view text, std::size_t start) {
  std::size_t stop = start;
  while (stop < text.size()) {
    const std::size_t n = urlCharacter(text, stop);
    if (n == 0) break;
    stop += n;
  }
  std::string_view word = text.substr(start, stop - start);
  std::size_t colon = word.find(':');
  std::size_t at = word.find('@');
  if (colon == std::string_view::npos || at == std::string_view::npos || at < colon) return {};
  // The user's part holds no path or query: what came before is a host.
  if (word.substr(0, colon).find_first_of("/?#") != std::string_view::npos) return {};
  std::string_view password = word.substr(colon + 1, at - colon - 1);
  std::size_t slash = password.find('/');
  if (slash != std::string_view::npos && allDigits(password.substr(0, slash))) return {};
  return {start + colon + 1, start + at};
}

}  // namespace

std::string MaskUrlPasswords(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", at)) {
    Span password = urlPassword(text, at + 3);
    if (password.begin == std::string_view::npos) {
      at += 3;
      continue;
    }
    out.append(text.substr(copied, password.begin - copied));
    if (password.end > password.begin) out.append(kMasked);
    copied = password.end;
    at = password.end;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

bool IsSecretKey(std::string_view key) {
  for (std::string_view secret : kSecretKeys) {
    if (EqualFold(key, secret)) return true;
  }
  return false;
}

void ForEachSecretValue(std::string_view text,
                        const std::function<void(std::size_t begin, std::size_t end)>& masked) {
  for (std::size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at)) {
    const std::size_t slashes = backslashesBefore(text, at);
    // Only 0, 1, 3, 7... backslashes open a string at some depth; others close one.
    const bool opens = ((slashes + 1) & slashes) == 0 && slashes <= kDeepestQuote;
    std::size_t begin = opens ? secretValueStart(text, at, slashes) : std::string_view::npos;
    if (begin == std::string_view::npos) {
      ++at;
      continue;
    }
    ValueEnd value = valueEnd(text, begin, slashes);
    masked(begin, value.end);
    if (value.next >= text.size()) return;
    at = value.next;
  }
}

std::string MaskBodySecrets(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  std::size_t copied = 0;
  ForEachSecretValue(body, [&](std::size_t begin, std::size_t end) {
    out.append(body.substr(copied, begin - copied));
    if (end > begin) out.append(kMasked);
    copied = end;
  });
  out.append(body.substr(copied));
  if (out.find("://") == std::string::npos) return out;
  return MaskUrlPasswords(out);
}

}  // namespace platform
