// The Spark command line: the known-option list every engine's parser shares, the
// option scanner in the manner of Spark's submit command, and the parsed record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datas/datas.h"
#include "platform/error.h"

namespace spark {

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

// Options that take no value for the Spark engine.
inline constexpr std::array<std::string_view, 5> noValueOpts{"-f", "--follow", "--version",
                                                             "--list", "--detail-workspace"};

// The entry of opts equal to the name, or the empty text.
std::string_view FindCliOption(std::string_view name);

template <class List>
bool Contains(const List& list, std::string_view text) {
  for (const auto& element : list) {
    if (element == text) return true;
  }
  return false;
}

// Options whose values are secrets and are masked wherever they are logged.
bool IsSecretOption(std::string_view name);
// The value as a log line may show it.
std::string LoggedValue(std::string_view name, std::string_view value);

// One argument split by the pattern "(--[^=]+)=(.+)", searched anywhere in the argument.
struct InlineOption {
  std::string name;   // the whole argument when there is no match
  std::string value;  // empty when there is no match
};
InlineOption SplitInline(std::string_view argument);

// The memory sizes a submission accepts: digits then g or G.
bool IsGigabyteSize(std::string_view text);

struct SparkSubmit {
  std::string Action{"SUBMIT"};
  std::string TargetJrId;
  std::int64_t MaxResults = 0;
  std::int64_t LogTail = 200;
  bool LogFollow = false;
  datas::SparkSubmitData SparkSubmitData;

  SparkSubmit();

  // Applies one recognised option with its value.
  void Handle(std::string_view option, std::string_view value);
  // Takes an argument that is no known option; false once it is the application resource.
  bool HandleUnknown(std::string_view argument);

 private:
  void HandleConf(std::string_view value);
  void Record(std::string_view option, std::string_view value);
};

// Scans the arguments into the record; never fails.
platform::Status ParseSparkArgs(SparkSubmit& submit, const std::vector<std::string>& args);

// Checks a submission; every other action passes.
platform::Status ValidSparkSubmit(const SparkSubmit& submit);

}  // namespace spark
