// The options every engine takes for scripts and schedulers: wait for a run's end and take
// the exit status from it, a time limit on the whole run, the first pause between polls, one
// JSON document or JSON events on standard output, a dry run, and a cancel when the wait is
// stopped. None of them given, a run is what it always was.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/scan.h"
#include "datas/options.h"
#include "platform/error.h"

namespace cli {

// kToml only with --show-job: the resolved job as a job file.
enum class OutputFormat { kText, kJson, kJsonLines, kToml };

struct ScriptOptions {
  bool wait = false;
  std::optional<std::chrono::milliseconds> timeout;
  std::chrono::milliseconds poll_interval{2000};
  OutputFormat output = OutputFormat::kText;
  bool dry_run = false;         // build and sign the request, print it, send nothing
  bool cancel_on_exit = false;  // cancel the waited run when the wait is stopped
  // The settings: the profile chosen, and the actions on the settings themselves.
  std::string profile;
  bool show_config = false;
  bool doctor = false;
  std::optional<std::string> init_config;  // the folder to write; empty: the profile's
  bool force = false;
  // A submission kept as a file: the file, the target chosen in it, and the look at the job
  // the options resolve to instead of a submission.
  std::optional<std::string> from_file;
  std::optional<std::string> target;
  bool show_job = false;
  // A new run of this earlier one, under the command line's options.
  std::optional<std::string> rerun;
  // The end of the time limit, counted from the start of the run.
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

inline constexpr std::string_view kWaitOption = datas::NameOf(datas::Opt::kWait);
inline constexpr std::string_view kDryRunOption = datas::NameOf(datas::Opt::kDryRun);
inline constexpr std::string_view kCancelOnExitOption = datas::NameOf(datas::Opt::kCancelOnExit);

// The shortest first pause between polls: anything less only loads the service.
inline constexpr std::chrono::milliseconds kMinPollInterval{100};

// One of the rows marked for scripts (their help and kinds are in datas/options.h).
bool IsScriptOption(std::string_view name);

// "90s", "30m", "1h30m", "500ms": numbers each followed by h, m, s or ms, largest first; a
// bare number is seconds. Zero, signs, fractions and other units are refused.
platform::Result<std::chrono::milliseconds> ParseDuration(std::string_view text);

// Applies one of the script options with its value, and writes its debug record.
platform::Status ApplyScriptOption(ScriptOptions& options, std::string_view name,
                                   std::string_view value);
// The same without the record: for what a line gives before the run acts on it.
platform::Status SetScriptOption(ScriptOptions& options, std::string_view name,
                                 std::string_view value);

// The engine's own handler, with the script options taken first.
OptionHandler WithScriptOptions(ScriptOptions& options, OptionHandler engine);

}  // namespace cli
