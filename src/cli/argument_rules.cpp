#include "cli/argument_rules.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "datas/options.h"
#include "platform/record.h"
#include "platform/strings.h"

namespace cli {

namespace {

// Whether the option's value is an application's command line or its environment: the
// secrets in it are told by their own names (--password x, DB_PASSWORD).
bool carriesCommandLine(std::string_view name) {
  for (datas::Opt opt :
       {datas::Opt::kMainArgs, datas::Opt::kEntrypointCmd, datas::Opt::kRuntimeEnv}) {
    if (name == datas::NameOf(opt)) return true;
  }
  return false;
}

// The value of an option that is no secret: a URL's password masked, and the secrets of an
// application's command line.
std::string shownValue(std::string_view name, std::string_view value) {
  return carriesCommandLine(name) ? datas::MaskedValue(value) : platform::MaskUrlPasswords(value);
}

}  // namespace

std::string LoggedValue(std::string_view name, std::string_view value) {
  if (IsSecretOption(name)) return platform::Mask(value);
  // A setting whose key names a secret: spark.hadoop.fs.s3a.secret.key=...
  if (name == datas::NameOf(datas::Opt::kConf)) {
    return platform::MaskUrlPasswords(datas::MaskedSetting(value));
  }
  return shownValue(name, value);
}

namespace {

// Where "(--[^=]+)=(.+)" matches leftmost: the name is [start, eq), the value (eq, end).
struct InlineMatch {
  std::size_t start = std::string_view::npos;
  std::size_t eq = 0;
  std::size_t end = 0;
};

InlineMatch matchInline(std::string_view argument) {
  // A "--", at least one character before the next "=", and at least one character after
  // it up to the end of the line.
  for (std::size_t start = argument.find("--"); start != std::string_view::npos;
       start = argument.find("--", start + 1)) {
    std::size_t eq = argument.find('=', start + 2);
    if (eq == std::string_view::npos) break;  // no later start can find an "=" either
    if (eq == start + 2) continue;
    std::size_t end = argument.find('\n', eq + 1);
    if (end == std::string_view::npos) end = argument.size();
    if (end == eq + 1) continue;
    return {start, eq, end};
  }
  return {};
}

// The argument with a leading dash that a document's typesetting made of "-" or "--"
// ("—token=x", pasted) written as "-", so that it is judged as typed.
std::optional<std::string> undashed(std::string_view argument) {
  for (std::string_view dash : {"\u2014", "\u2013", "\u2212"}) {
    if (argument.starts_with(dash)) return "-" + std::string(argument.substr(dash.size()));
  }
  return std::nullopt;
}

}  // namespace

std::string MaskedArgument(std::string_view argument) {
  std::size_t cut = std::string_view::npos;
  if (InlineMatch match = matchInline(argument); match.start != std::string_view::npos) {
    // As the scanner splits it, but the value runs to the end of the argument: the scanner
    // stops at a line end, and what follows is no less part of what was typed as the secret.
    std::string_view name = argument.substr(match.start, match.eq - match.start);
    // A command line or a list in one argument, whose words are masked one by one.
    if (name.find_first_of(", \t\n\r") != std::string_view::npos) {
      return datas::MaskedValue(argument);
    }
    if (IsSecretOption(name) || (match.start == 0 && datas::NamesSecret(name))) {
      cut = match.eq + 1;
    } else if (name == datas::NameOf(datas::Opt::kConf)) {
      // A setting given inline: --conf=key=value.
      std::size_t inner = datas::SecretValueStart(argument.substr(match.eq + 1));
      if (inner != std::string_view::npos) cut = match.eq + 1 + inner;
    } else {
      return std::string(argument.substr(0, match.eq + 1)) +
             shownValue(name, argument.substr(match.eq + 1));
    }
  } else {
    // No option the scanner can split, so the argument is echoed whole as unknown; a secret
    // option written in it (say with a line end right after the "=") is still masked.
    for (const OptionSpec& option : datas::Options()) {
      if (!option.secret) continue;
      std::string written = std::string(option.name) + "=";
      std::size_t at = argument.find(written);
      if (at != std::string_view::npos) cut = std::min(cut, at + written.size());
    }
    // A near spelling ("-token=", "--token:") or an option that names a secret.
    if (argument.starts_with('-')) cut = std::min(cut, datas::SecretValueStart(argument));
    if (auto typed = undashed(argument)) {
      std::size_t at = datas::SecretValueStart(*typed);
      if (at != std::string_view::npos) cut = std::min(cut, at + argument.size() - typed->size());
    }
  }
  if (cut == std::string_view::npos) return platform::MaskUrlPasswords(argument);
  return std::string(argument.substr(0, cut)) + platform::Mask(argument.substr(cut));
}

std::string LoggedArgs(const std::vector<std::string>& args) {
  std::vector<std::string> shown;
  shown.reserve(args.size());
  bool mask_next = false;
  bool setting_next = false;
  bool command_next = false;
  for (const std::string& arg : args) {
    if (mask_next) {
      shown.push_back(platform::Mask(arg));
      mask_next = false;
      continue;
    }
    if (std::exchange(command_next, false)) {
      shown.push_back(datas::MaskedValue(arg));
      continue;
    }
    if (setting_next) {
      setting_next = false;
      std::string setting = datas::MaskedSetting(arg);
      if (setting != arg) {
        shown.push_back(std::move(setting));
        continue;
      }
    }
    // The scanner reads the next argument as the value only when this one is the bare name;
    // so does an application's option that names a secret (--password hunter2).
    const bool bare = matchInline(arg).start == std::string_view::npos;
    auto typed = undashed(arg);
    mask_next = bare && datas::SecretValueFollows(typed ? *typed : arg);
    setting_next = bare && arg == datas::NameOf(datas::Opt::kConf);
    command_next = bare && carriesCommandLine(arg);
    shown.push_back(MaskedArgument(arg));
  }
  return platform::GoText(shown);
}

InlineOption SplitInline(std::string_view argument) {
  InlineMatch match = matchInline(argument);
  if (match.start == std::string_view::npos) return {std::string(argument), {}};
  return {std::string(argument.substr(match.start, match.eq - match.start)),
          std::string(argument.substr(match.eq + 1, match.end - match.eq - 1))};
}

bool IsApplicationResource(std::string_view word) {
  return platform::EndsWith(word, ".py") || platform::EndsWith(word, ".jar");
}

std::string ActionWord(std::string_view option) {
  std::string word;
  for (std::size_t i = 0; i < option.size(); ++i) {
    if (option.substr(i, 2) == "--") {
      ++i;
      continue;
    }
    word += option[i];
  }
  return platform::ToUpper(word);
}

bool IsGigabyteSize(std::string_view text) {
  if (text.size() < 2) return false;
  char unit = text.back();
  if (unit != 'g' && unit != 'G') return false;
  for (char c : text.substr(0, text.size() - 1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace cli
