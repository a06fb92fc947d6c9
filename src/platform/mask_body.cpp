#include "platform/mask_body.h"

#include <algorithm>
#include <array>

#include "platform/strings.h"

namespace platform {

namespace {

// The last two are the secret command-line options as the service echoes them in Params.
constexpr std::array<std::string_view, 7> kSecretKeys = {
    "AccessKeySecret", "Token",   "JuiceFsToken",    "Zo7AccessKeySecret",
    "SparkPassword",   "--token", "--zo7-secret-key"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t skipBlanks(std::string_view body, std::size_t at) {
  while (at < body.size() && isBlank(body[at])) ++at;
  return at;
}

// When a quoted secret key starts at body[at] and a string value follows it, the position of
// the value's opening quote; otherwise npos.
std::size_t secretValueStart(std::string_view body, std::size_t at) {
  for (std::string_view key : kSecretKeys) {
    std::size_t end = at + 1 + key.size();
    if (end >= body.size() || body[end] != '"') continue;
    if (!EqualFold(body.substr(at + 1, key.size()), key)) continue;
    std::size_t colon = skipBlanks(body, end + 1);
    if (colon >= body.size() || body[colon] != ':') return std::string_view::npos;
    std::size_t quote = skipBlanks(body, colon + 1);
    if (quote >= body.size() || body[quote] != '"') return std::string_view::npos;
    return quote;
  }
  return std::string_view::npos;
}

// The position of the quote closing the string that opens at body[open], or the body's size
// when the body ends first.
std::size_t stringEnd(std::string_view body, std::size_t open) {
  for (std::size_t i = open + 1; i < body.size(); ++i) {
    if (body[i] == '\\') {
      ++i;
    } else if (body[i] == '"') {
      return i;
    }
  }
  return body.size();
}

}  // namespace

std::string MaskBodySecrets(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  std::size_t copied = 0;
  for (std::size_t at = body.find('"'); at != std::string_view::npos; at = body.find('"', at)) {
    std::size_t open = secretValueStart(body, at);
    if (open == std::string_view::npos) {
      ++at;
      continue;
    }
    std::size_t close = stringEnd(body, open);
    out.append(body.substr(copied, open + 1 - copied));
    if (close > open + 1) out.append(kMasked);
    copied = close;
    at = close;
    if (at >= body.size()) break;
    ++at;  // past the closing quote, which the next copy keeps
  }
  out.append(body.substr(std::min(copied, body.size())));
  return out;
}

}  // namespace platform
