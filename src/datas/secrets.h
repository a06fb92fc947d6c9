// Which options' values are secrets (an access token, an object-storage secret key: the option
// rows say), and the words that make a setting or an application's option a secret: what a
// submission carries under them is masked wherever it is logged or shown, by the client and by the
// local service alike. The request itself still carries them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "datas/options.h"
#include "platform/mask_body.h"

namespace datas {

namespace secrets_detail {

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

inline std::string_view withoutDashes(std::string_view name) {
  for (int i = 0; i < 2 && name.starts_with('-'); ++i) name.remove_prefix(1);
  return name;
}

constexpr std::string_view kMasked = "******";

}  // namespace secrets_detail

// An option the rows mark secret, or a near spelling a mistyped command line gives one: one
// dash or two, any letter case ("-token", "--TOKEN").
inline bool IsSecretOption(std::string_view name) {
  if (!name.starts_with('-')) return false;
  std::string_view bare = secrets_detail::withoutDashes(name);
  for (const OptionSpec& option : Options()) {
    if (option.secret &&
        secrets_detail::equalFold(bare, secrets_detail::withoutDashes(option.name))) {
      return true;
    }
  }
  return false;
}

// Whether a setting's key or an option's name says it holds a secret: it contains "secret",
// "password", "token", "accesskey", "access.key" or "credential", in any letter case
// ("spark.hadoop.fs.s3a.secret.key", "--password").
inline bool NamesSecret(std::string_view name) {
  constexpr std::array<std::string_view, 6> kWords = {"secret",    "password",   "token",
                                                      "accesskey", "access.key", "credential"};
  for (std::string_view word : kWords) {
    for (std::size_t at = 0; at + word.size() <= name.size(); ++at) {
      if (secrets_detail::equalFold(name.substr(at, word.size()), word)) return true;
    }
  }
  return false;
}

// Where the secret value of one argument starts, or npos: after the "=" or ":" of an option
// that is or names a secret ("-token=x", "--token:x", "--password=x"), or after the "=" of a
// setting whose key names one ("spark.hadoop.fs.s3a.secret.key=x", a --conf value).
inline std::size_t SecretValueStart(std::string_view argument) {
  std::size_t sep = argument.find_first_of("=:");
  if (sep == std::string_view::npos || sep == 0) return std::string_view::npos;
  std::string_view name = argument.substr(0, sep);
  if (name.starts_with('-')) {
    return IsSecretOption(name) || NamesSecret(name) ? sep + 1 : std::string_view::npos;
  }
  return argument[sep] == '=' && NamesSecret(name) ? sep + 1 : std::string_view::npos;
}

// The argument with its secret value (SecretValueStart) masked; others as they are.
inline std::string MaskedSetting(std::string_view argument) {
  std::size_t start = SecretValueStart(argument);
  if (start == std::string_view::npos || start == argument.size()) return std::string(argument);
  return std::string(argument.substr(0, start)) + std::string(secrets_detail::kMasked);
}

// Whether the argument is an option alone whose value is the next argument and a secret
// ("--password" before "hunter2").
inline bool SecretValueFollows(std::string_view argument) {
  // A list in one argument ("--password,x") carries its own value.
  return argument.starts_with('-') && argument.find_first_of("=:,") == std::string_view::npos &&
         (IsSecretOption(argument) || NamesSecret(argument));
}

// An application's arguments as they may be shown: each secret value masked, inline or as
// the argument after its option.
inline void MaskSecretArguments(std::vector<std::string>& args) {
  bool next = false;
  for (std::string& arg : args) {
    if (next && !arg.empty()) {
      arg = std::string(secrets_detail::kMasked);
    } else {
      arg = MaskedSetting(arg);
    }
    next = SecretValueFollows(arg);
  }
}

namespace secrets_detail {

inline bool isWordBreak(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
}

// The end of the JSON string whose text starts at `begin` (its closing quote), or npos.
inline std::size_t quotedEnd(std::string_view text, std::size_t begin) {
  for (std::size_t at = begin; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at;
    }
  }
  return std::string_view::npos;
}

inline std::size_t skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() &&
         (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
    ++at;
  }
  return at;
}

}  // namespace secrets_detail

// An application's command line in one text (Ray's entrypoint, Flink's comma-separated main
// arguments): the words, split at blanks and commas outside quotes, masked as
// MaskSecretArguments masks a list; the separators stay as they are.
inline std::string MaskedCommandLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool next = false;
  std::size_t at = 0;
  while (at < text.size()) {
    if (secrets_detail::isWordBreak(text[at])) {
      out.push_back(text[at++]);
      continue;
    }
    // A quoted part ("a b", --password='a b') belongs to its word, blanks and all.
    std::size_t end = at;
    for (char quote = 0; end < text.size(); ++end) {
      const char c = text[end];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (secrets_detail::isWordBreak(c)) {
        break;
      }
    }
    std::string_view word = text.substr(at, end - at);
    out += next ? std::string(secrets_detail::kMasked) : MaskedSetting(word);
    next = SecretValueFollows(word);
    at = end;
  }
  return out;
}

// A runtime environment (JSON text) with the values of its "env_vars" whose names say they
// hold a secret (NamesSecret: DB_PASSWORD, API_TOKEN) masked; all else as it is.
inline std::string MaskedRuntimeEnv(std::string_view json) {
  using secrets_detail::quotedEnd;
  using secrets_detail::skipBlanks;
  constexpr std::string_view kEnvVars = "\"env_vars\"";
  std::string out(json);
  std::size_t key = out.find(kEnvVars);
  if (key == std::string::npos) return out;
  std::size_t at = skipBlanks(out, key + kEnvVars.size());
  if (at >= out.size() || out[at] != ':') return out;
  at = skipBlanks(out, at + 1);
  if (at >= out.size() || out[at] != '{') return out;
  // Each member "NAME": value; a value that is no string ends the reading (env_vars hold none).
  for (at = skipBlanks(out, at + 1); at < out.size() && out[at] == '"';) {
    std::size_t name_end = quotedEnd(out, at + 1);
    if (name_end == std::string::npos) break;
    const bool secret = NamesSecret(std::string_view(out).substr(at + 1, name_end - at - 1));
    std::size_t value = skipBlanks(out, name_end + 1);
    if (value >= out.size() || out[value] != ':') break;
    value = skipBlanks(out, value + 1);
    if (value >= out.size() || out[value] != '"') break;
    std::size_t value_end = quotedEnd(out, value + 1);
    if (value_end == std::string::npos) value_end = out.size();
    if (secret && value_end > value + 1) {
      out.replace(value + 1, value_end - value - 1, secrets_detail::kMasked);
      value_end = value + 1 + secrets_detail::kMasked.size();
    }
    at = skipBlanks(out, value_end + 1);
    if (at >= out.size() || out[at] != ',') break;
    at = skipBlanks(out, at + 1);
  }
  return out;
}

// One value of a command line or of a record as it may be shown: a runtime environment's
// secret variables, an application's secret arguments in it and a URL's password masked.
inline std::string MaskedValue(std::string_view value) {
  std::string shown = value.find("\"env_vars\"") != std::string_view::npos
                          ? MaskedRuntimeEnv(value)
                          : MaskedCommandLine(value);
  return platform::MaskUrlPasswords(shown);
}

}  // namespace datas
