// The option names every engine's command line knows, and the small rules all of their
// scanners share: the inline "--name=value" form, action words, secret option values.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "datas/secrets.h"

namespace cli {

// Every option name any engine knows, compared exactly.
inline constexpr std::array<std::string_view, 65> opts{"--archives",
                                                       "--class",
                                                       "--conf",
                                                       "--driver-cores",
                                                       "--driver-memory",
                                                       "--executor-cores",
                                                       "--executor-memory",
                                                       "--files",
                                                       "--jars",
                                                       "--num-executors",
                                                       "--py-files",
                                                       "--name",
                                                       "--queue",
                                                       "--detail",
                                                       "--restart",
                                                       "--suspend",
                                                       "--detach",
                                                       "--kill",
                                                       "--list",
                                                       "--status",
                                                       "--max-results",
                                                       "--packages",
                                                       "--proxy-user",
                                                       "--logs",
                                                       "--cache-file",
                                                       "-f",
                                                       "--follow",
                                                       "-n",
                                                       "--tail",
                                                       "--num-workers",
                                                       "--head-cores",
                                                       "--head-memory",
                                                       "--worker-cores",
                                                       "--worker-memory",
                                                       "--entrypoint-cmd",
                                                       "--entrypoint-resource",
                                                       "--runtime-env",
                                                       "--image",
                                                       "--engine",
                                                       "--detail-workspace",
                                                       "--worker-gpus",
                                                       "--velk-id",
                                                       "--mount-path",
                                                       "--delete",
                                                       "--token",
                                                       "--sub-path",
                                                       "--storage-size",
                                                       "--zo7-url",
                                                       "--zo7-access-key",
                                                       "--zo7-secret-key",
                                                       "--to-zo7",
                                                       "--worker-num",
                                                       "--version",
                                                       "--high-priority",
                                                       "--upgrade-mode",
                                                       "--job-cores",
                                                       "--job-memory",
                                                       "--task-cores",
                                                       "--task-memory",
                                                       "--num-tasks",
                                                       "--dependencies",
                                                       "--jar-uri",
                                                       "--entry-class",
                                                       "--main-args",
                                                       "--initial-save-point-path"};

// The entry of opts, or of the script options, equal to the name, or the empty text.
std::string_view FindCliOption(std::string_view name);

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

// The action word an action option names: the option without its dashes, in upper case.
std::string ActionWord(std::string_view option);

// The memory sizes a submission accepts: digits then g or G.
bool IsGigabyteSize(std::string_view text);

}  // namespace cli
