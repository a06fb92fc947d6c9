#include "utils/masked_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>

#include "datas/secrets.h"
#include "platform/json.h"
#include "platform/json_reader.h"
#include "platform/mask_body.h"

namespace utils {

namespace {

// Whether the text is one ShownBody has cut already (a message cut when it arrived, shown
// again in a record): it is not cut twice.
bool alreadyCut(std::string_view text) {
  if (text.size() <= kMaxShownBodyBytes) return false;
  std::string_view note = text.substr(kMaxShownBodyBytes);
  return note.size() < 64 && note.starts_with("... (") && note.ends_with(" more bytes not shown)");
}

// The value of a setting whose key names a secret ("s3.secret-key=x"), where the service
// echoes an engine's settings: the text itself, or each JSON string in it, masked after its
// "=" up to its end.
std::string maskSecretSettings(std::string text) {
  if (text.find('=') == std::string::npos) return text;
  if (text.front() != '{' && text.front() != '[') return datas::MaskedSetting(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    end = std::min(end, text.size());
    std::string_view inside = std::string_view(text).substr(i + 1, end - i - 1);
    std::size_t start = datas::SecretValueStart(inside);
    out += '"';
    if (start == std::string_view::npos || start == inside.size()) {
      out += inside;
    } else {
      out += inside.substr(0, start);
      out += platform::kMasked;
    }
    if (end < text.size()) out += '"';
    i = end + 1;
  }
  return out;
}

}  // namespace

std::string MaskedJsonText(std::string json) {
  return maskSecretSettings(platform::MaskBodySecrets(json));
}

std::string ShownBody(std::string_view body) {
  if (body.size() <= kMaxShownBodyBytes || alreadyCut(body)) {
    return maskSecretSettings(platform::MaskBodySecrets(body));
  }
  // Cut first: a secret value cut in two is still masked to its end.
  return fmt::format(
      "{}... ({} more bytes not shown)",
      maskSecretSettings(platform::MaskBodySecrets(body.substr(0, kMaxShownBodyBytes))),
      body.size() - kMaxShownBodyBytes);
}

namespace {

// The end of the JSON string whose text starts at `begin`: its closing quote, or the end.
std::size_t stringEnd(std::string_view text, std::size_t begin) {
  for (std::size_t at = begin; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at;
    }
  }
  return text.size();
}

// The text between a JSON string's quotes as the string it writes; as it stands when it
// holds no escape or is cut short.
std::string plainString(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string quoted = "\"" + std::string(text) + "\"";
  platform::JsonReader reader(quoted);
  std::string plain;
  reader.ReadString(plain, nullptr);
  if (reader.Broken()) return std::string(text);
  return plain;
}

}  // namespace

platform::JsonOut::Masker EchoedSecretsMasker() {
  return [value_follows = false](std::string_view text,
                                 bool next_in_list) mutable -> std::optional<std::string> {
    std::optional<std::string> shown;
    if (value_follows && next_in_list && !text.empty()) {
      shown = std::string(platform::kMasked);
    } else if (std::size_t start = datas::SecretValueStart(text);
               start != std::string_view::npos && start < text.size() &&
               text.substr(0, start).find_first_of(", \t\n\r") == std::string_view::npos) {
      shown = datas::MaskedSetting(text);
    } else if (datas::NamesSecret(text) || text.find('@') != std::string_view::npos) {
      // Only a word naming a secret or a URL's user can make a value masked: the rows of a
      // long list, which hold neither, are not taken apart word by word.
      if (std::string value = datas::MaskedValue(text); value != text) shown = std::move(value);
    }
    value_follows = datas::SecretValueFollows(text);
    return shown;
  };
}

std::string MaskedRequestBody(std::string_view body) {
  std::string masked = platform::MaskBodySecrets(body);
  std::string out;
  out.reserve(masked.size());
  std::size_t copied = 0;
  // The same rules as a run's document, string by string, here on the body as sent.
  platform::JsonOut::Masker masker = EchoedSecretsMasker();
  std::size_t last_end = std::string::npos;
  for (std::size_t at = masked.find('"'); at != std::string::npos; at = masked.find('"', at)) {
    std::size_t end = stringEnd(masked, at + 1);
    std::string_view text = std::string_view(masked).substr(at + 1, end - at - 1);
    bool next_in_list =
        last_end != std::string::npos && masked.substr(last_end + 1, at - last_end - 1) == ",";
    // The rules read the value itself: JSON held in a string is escaped in the body.
    std::string plain = plainString(text);
    std::optional<std::string> shown = masker(plain, next_in_list);
    out.append(masked, copied, at + 1 - copied);
    if (shown) {
      platform::AppendJsonEscaped(out, *shown);
    } else {
      out += text;
    }
    copied = end;
    last_end = end;
    if (end >= masked.size()) break;
    at = end + 1;
  }
  if (copied < masked.size()) out.append(masked, copied);
  return out;
}

}  // namespace utils
