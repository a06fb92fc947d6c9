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
    if (IsSecretOption(arg)) {
      mask_next = true;
      shown.push_back(arg);
      continue;
    }
    std::size_t eq = arg.find('=');
    if (eq != std::string::npos && IsSecretOption(std::string_view(arg).substr(0, eq))) {
      shown.push_back(arg.substr(0, eq + 1) + platform::Mask(std::string_view(arg).substr(eq + 1)));
      continue;
    }
    shown.push_back(arg);
  }
  return platform::GoText(shown);
}

InlineOption SplitInline(std::string_view argument) {
  // Leftmost match of "(--[^=]+)=(.+)": a "--", at least one character before the next
  // "=", and at least one character after it up to the end of the line.
  for (std::size_t start = argument.find("--"); start != std::string_view::npos;
       start = argument.find("--", start + 1)) {
    std::size_t eq = argument.find('=', start + 2);
    if (eq == std::string_view::npos) break;  // no later start can find an "=" either
    if (eq == start + 2) continue;
    std::size_t end = argument.find('\n', eq + 1);
    if (end == std::string_view::npos) end = argument.size();
    if (end == eq + 1) continue;
    return {std::string(argument.substr(start, eq - start)),
            std::string(argument.substr(eq + 1, end - eq - 1))};
  }
  return {std::string(argument), {}};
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
