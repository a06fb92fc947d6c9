#include "cli/options.h"

#include <algorithm>

#include "platform/record.h"
#include "platform/strings.h"

namespace cli {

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

}  // namespace

std::string MaskedArgument(std::string_view argument) {
  std::size_t cut = std::string_view::npos;
  if (InlineMatch match = matchInline(argument); match.start != std::string_view::npos) {
    // As the scanner splits it, but the value runs to the end of the argument: the scanner
    // stops at a line end, and what follows is no less part of what was typed as the secret.
    if (IsSecretOption(argument.substr(match.start, match.eq - match.start))) cut = match.eq + 1;
  } else {
    // No option the scanner can split, so the argument is echoed whole as unknown; a secret
    // option written in it (say with a line end right after the "=") is still masked.
    for (const OptionSpec& option : datas::Options()) {
      if (!option.secret) continue;
      std::string written = std::string(option.name) + "=";
      std::size_t at = argument.find(written);
      if (at != std::string_view::npos) cut = std::min(cut, at + written.size());
    }
  }
  if (cut == std::string_view::npos) return std::string(argument);
  return std::string(argument.substr(0, cut)) + platform::Mask(argument.substr(cut));
}

std::string LoggedArgs(const std::vector<std::string>& args) {
  std::vector<std::string> shown;
  shown.reserve(args.size());
  bool mask_next = false;
  for (const std::string& arg : args) {
    if (mask_next) {
      shown.push_back(platform::Mask(arg));
      mask_next = false;
      continue;
    }
    // The scanner reads the next argument as the value only when this one is the bare name.
    mask_next = matchInline(arg).start == std::string_view::npos && IsSecretOption(arg);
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
