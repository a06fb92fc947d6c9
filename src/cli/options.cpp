#include "cli/options.h"

#include "platform/record.h"
#include "platform/strings.h"

namespace cli {

std::string_view FindCliOption(std::string_view name) {
  for (std::string_view option : opts) {
    if (option == name) return option;
  }
  return {};
}

bool IsSecretOption(std::string_view name) {
  return name == "--token" || name == "--zo7-secret-key";
}

std::string LoggedValue(std::string_view name, std::string_view value) {
  return IsSecretOption(name) ? platform::Mask(value) : std::string(value);
}

namespace {

// Where "(--[^=]+)=(.+)" matches leftmost: the name is [start, eq), the value (eq, end).
struct InlineMatch {
  std::size_t start = std::string_view::npos;
  std::size_t eq = 0;
  std::size_t end = 0;
};

InlineMatch MatchInline(std::string_view argument) {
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

}  // namespace

std::string LoggedArgs(const std::vector<std::string>& args) {
  // Masked exactly where the scanner finds a secret option, so "x--token=v" is masked as
  // the scanner reads it: as --token with the value v.
  std::vector<std::string> shown;
  shown.reserve(args.size());
  bool mask_next = false;
  for (const std::string& arg : args) {
    if (mask_next) {
      shown.push_back(platform::Mask(arg));
      mask_next = false;
      continue;
    }
    std::string_view text = arg;
    InlineMatch match = MatchInline(text);
    if (match.start == std::string_view::npos) {
      mask_next = IsSecretOption(text);
      shown.push_back(arg);
      continue;
    }
    if (!IsSecretOption(text.substr(match.start, match.eq - match.start))) {
      shown.push_back(arg);
      continue;
    }
    shown.push_back(std::string(text.substr(0, match.eq + 1)) +
                    platform::Mask(text.substr(match.eq + 1, match.end - match.eq - 1)) +
                    std::string(text.substr(match.end)));
  }
  return platform::GoText(shown);
}

InlineOption SplitInline(std::string_view argument) {
  InlineMatch match = MatchInline(argument);
  if (match.start == std::string_view::npos) return {std::string(argument), {}};
  return {std::string(argument.substr(match.start, match.eq - match.start)),
          std::string(argument.substr(match.eq + 1, match.end - match.eq - 1))};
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
