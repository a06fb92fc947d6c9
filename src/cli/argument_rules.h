// The options every engine's command line knows (their rows are in datas/options.h), and the
// small rules all of their scanners share: the inline "--name=value" form, action words, secret
// option values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datas/options.h"
#include "datas/secrets.h"

namespace cli {

// The row of every option any engine knows, the options for scripts included.
using datas::FindOption;
using datas::OptionSpec;

template <class List>
bool Contains(const List& list, std::string_view text) {
  for (const auto& element : list) {
    if (element == text) return true;
  }
  return false;
}

// Options whose values are secrets and are masked wherever they are logged.
using datas::IsSecretOption;
// The value as a log line may show it.
std::string LoggedValue(std::string_view name, std::string_view value);
// One argument as the console and the log may show it: where the scanner reads a secret
// option in the "=" form, or the argument is no option it can split but holds one, all that
// follows the "=" is masked, whatever it holds (a line end included).
std::string MaskedArgument(std::string_view argument);
// The argument list as the log may show it: secret option values masked, in both the
// separate and the "=" form.
std::string LoggedArgs(const std::vector<std::string>& args);

// One argument split by the pattern "(--[^=]+)=(.+)", searched anywhere in the argument.
struct InlineOption {
  std::string name;   // the whole argument when there is no match
  std::string value;  // empty when there is no match
};
InlineOption SplitInline(std::string_view argument);

// A word that names a .py or .jar file: where Spark's options end and its application begins.
bool IsApplicationResource(std::string_view word);

// The action word an action option names: the option without its dashes, in upper case.
std::string ActionWord(std::string_view option);

// The memory sizes a submission accepts: digits then g or G.
bool IsGigabyteSize(std::string_view text);

}  // namespace cli
