// The options of the client's command line, one row each: the name, the kind of value it
// takes, whether that value is a secret, the engines that act on it, what the manual says of
// it and how the shell completes its value. The scanner, the masking (the local service's
// included, which shows what a submission carries under these names), the manual and the
// completion all read these rows and nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "datas/engines.h"

namespace datas {

// A set of engines, one bit each.
using EngineSet = std::uint32_t;
constexpr EngineSet Bit(EngineId engine) { return EngineSet{1} << static_cast<unsigned>(engine); }
template <class... E>
constexpr EngineSet Engines(E... engines) {
  return (Bit(engines) | ...);
}
inline constexpr EngineSet kEveryEngine = (EngineSet{1} << kEngineCount) - 1;
inline constexpr EngineSet kNoEngine = 0;

// What follows the option: nothing, nothing or a count (taken only when the next argument is
// a number), or a value.
enum class ValueKind : std::uint8_t { kNone, kNoneOrCount, kText, kNumber, kDuration, kList };

// How the shell completes the option's value.
enum class Completion : std::uint8_t {
  kNothing,   // the value is the user's own
  kFiles,     // file names
  kEngines,   // the names "--engine" accepts
  kWords,     // the words of the row's `words`
  kProfiles,  // the folder names under the profiles' root
};

// Which of the options for scripts a row is, so that code names the row, never its spelling.
enum class ScriptOption : std::uint8_t {
  kNone,
  kWait,
  kTimeout,
  kPollInterval,
  kOutput,
  kDryRun,
  kCancelOnExit,
  kProfile,
  kShowConfig,
  kDoctor,
  kInitConfig,
  kForce,
};

struct OptionSpec {
  std::string_view name;
  ValueKind kind = ValueKind::kText;
  bool secret = false;       // the value is masked wherever it is logged or shown
  EngineSet engines = 0;     // the engines that act on it; the others still skip its value
  bool for_scripts = false;  // one of the options for scripts, which every engine takes
  std::string_view help;     // what the manual says where the engine's help text is silent
  Completion completion = Completion::kNothing;
  std::string_view words = {};       // for Completion::kWords, separated by spaces
  std::string_view shown_kind = {};  // the manual's name for the value, for scripts' options
  ScriptOption script = ScriptOption::kNone;  // which one, for the options for scripts
  // Taken by the job engines' shared list action (filters, bulk cancel, a saved log), not by
  // an engine's own table.
  bool for_lists = false;
};

namespace option_rows {

using enum EngineId;
using enum ValueKind;
inline constexpr EngineSet kRunEngines = Engines(kRay, kSpark, kFlink);
inline constexpr EngineSet kDetailWorkspace = Engines(kRay, kSpark, kVelk, kFlink);
inline constexpr EngineSet kVolumeEngines = Engines(kVelk, kSync);
// The states a run can be in, as the wait knows them (cli/wait.cpp checks it holds them all).
inline constexpr std::string_view kRunStateWords =
    "submitted pending queued starting running restarting cancelling canceling stopping "
    "suspending deploying created scheduled initializing succeeded success finished completed "
    "failed error cancelled canceled killed stopped suspended";

// The options without a value come first, in the order the completion lists them.
inline constexpr OptionSpec kOptions[] = {
    {"-f", kNone, false, Bit(kSpark), false, "Print the driver logs in real time"},
    {"--follow", kNone, false, Bit(kSpark), false, "Print the driver logs in real time"},
    {"--version", kNone, false, Bit(kSpark), false, "Print the service's client version"},
    {"--list", kNoneOrCount, false, kEveryEngine, false,
     "List the most recent entries: as many as the count that follows, else 10"},
    {"--detail-workspace", kNone, false, kDetailWorkspace, false,
     "Accepted without a value; it selects no action for this engine"},
    {"--to-zo7", kNone, false, Bit(kSync), false, "Copy from the volume to object storage"},
    {"--engine", kText, false, Bit(kSync), false, "Select compute engine", Completion::kEngines},
    {"--name", kText, false, kEveryEngine, false, "A name for your application"},
    {"--conf", kText, false, Engines(kRay, kSpark, kFlink), false,
     "A configuration property, key=value"},
    {"--class", kText, false, Bit(kSpark), false, "The application's main class"},
    {"--driver-cores", kNumber, false, Bit(kSpark), false, "Number of cores used by the driver"},
    {"--driver-memory", kText, false, Bit(kSpark), false, "Memory for the driver (e.g. 1g)"},
    {"--executor-cores", kNumber, false, Bit(kSpark), false, "Number of cores per executor"},
    {"--executor-memory", kText, false, Bit(kSpark), false, "Memory per executor (e.g. 2g)"},
    {"--num-executors", kNumber, false, Bit(kSpark), false, "Number of executors"},
    {"--jars", kList, false, Bit(kSpark), false, "Jars for the classpath, comma separated",
     Completion::kFiles},
    {"--files", kList, false, Bit(kSpark), false, "Files for the working directory",
     Completion::kFiles},
    {"--py-files", kList, false, Bit(kSpark), false, "Python files for the PYTHONPATH",
     Completion::kFiles},
    {"--archives", kList, false, Bit(kSpark), false, "Archives to extract", Completion::kFiles},
    {"--packages", kList, false, Bit(kSpark), false, "Maven coordinates of jars"},
    {"--cache-file", kList, false, Bit(kSpark), false, "Archives to cache"},
    {"--proxy-user", kText, false, Bit(kSpark), false, "The user to impersonate"},
    {"-n", kNumber, false, Bit(kSpark), false, "Number of driver log lines to show"},
    {"--tail", kNumber, false, Bit(kSpark), false, "Number of driver log lines to show"},
    {"--logs", kText, false, Bit(kSpark), false, "Print the driver logs of a job run"},
    {"--kill", kText, false, kRunEngines, false, "Kill job runs"},
    {"--status", kText, false, kRunEngines, false, "Print the state of a job run"},
    {"--detail", kText, false, kRunEngines, false, "Print the details of a job run"},
    {"--restart", kText, false, Bit(kFlink), false, "Restart a job run"},
    {"--suspend", kText, false, Bit(kFlink), false, "Suspend a job run"},
    {"--high-priority", kText, false, Engines(kRay, kSpark), false,
     "Run with high priority (the value that follows is not examined)"},
    {"--head-cores", kNumber, false, Bit(kRay), false, "Number of cores of the head"},
    {"--head-memory", kText, false, Bit(kRay), false, "Memory of the head (e.g. 2g)"},
    {"--worker-cores", kNumber, false, Bit(kRay), false, "Number of cores per worker"},
    {"--worker-memory", kText, false, Bit(kRay), false, "Memory per worker (e.g. 2g)"},
    {"--num-workers", kNumber, false, Bit(kRay), false, "Number of workers"},
    {"--worker-gpus", kNumber, false, Bit(kRay), false, "Number of GPUs per worker"},
    {"--entrypoint-cmd", kText, false, Bit(kRay), false, "The command the job runs"},
    {"--entrypoint-resource", kText, false, Bit(kRay), false, "The file the command runs"},
    {"--runtime-env", kText, false, Bit(kRay), false, "The runtime environment"},
    {"--image", kText, false, Engines(kRay, kFlink), false, "The image the job runs in"},
    {"--velk-id", kText, false, Bit(kRay), false, "A shared velk volume to mount into the job"},
    {"--mount-path", kText, false, Bit(kRay), false, "Where the velk volume is mounted"},
    {"--token", kText, true, kVolumeEngines, false, "The volume's access token"},
    {"--sub-path", kText, false, kVolumeEngines, false, "The path within the volume"},
    {"--storage-size", kText, false, Bit(kVelk), false, "The size of the volume"},
    {"--delete", kText, false, Bit(kVelk), false, "Delete a volume"},
    {"--zo7-url", kText, false, Bit(kSync), false, "The object-storage location"},
    {"--zo7-access-key", kText, false, Bit(kSync), false, "The object-storage access key"},
    {"--zo7-secret-key", kText, true, Bit(kSync), false, "The object-storage secret key"},
    {"--worker-num", kNumber, false, Bit(kSync), false, "Number of workers of the sync job"},
    {"--upgrade-mode", kText, false, Bit(kFlink), false, "How the job is upgraded"},
    {"--job-cores", kNumber, false, Bit(kFlink), false, "Number of cores of the job manager"},
    {"--job-memory", kText, false, Bit(kFlink), false, "Memory of the job manager (e.g. 2g)"},
    {"--task-cores", kNumber, false, Bit(kFlink), false, "Number of cores per task manager"},
    {"--task-memory", kText, false, Bit(kFlink), false, "Memory per task manager (e.g. 2g)"},
    {"--num-tasks", kNumber, false, Bit(kFlink), false, "Number of task managers"},
    {"--dependencies", kList, false, Bit(kFlink), false, "Files the job depends on"},
    {"--jar-uri", kText, false, Bit(kFlink), false, "The job's jar"},
    {"--entry-class", kText, false, Bit(kFlink), false, "The job's main class"},
    {"--main-args", kList, false, Bit(kFlink), false, "The job's arguments, comma separated"},
    {"--initial-save-point-path", kText, false, Bit(kFlink), false,
     "The savepoint the job starts from"},
    // The list's filters and what acts on their matches; unused, a list is what it was.
    {"--state",
     kText,
     false,
     kRunEngines,
     false,
     "With --list: only runs in these states, comma separated, in any letter case",
     Completion::kWords,
     kRunStateWords,
     {},
     ScriptOption::kNone,
     true},
    {"--name-matches",
     kText,
     false,
     kRunEngines,
     false,
     "With --list: only runs whose whole name matches the pattern (* any text, ? one character)",
     Completion::kNothing,
     {},
     {},
     ScriptOption::kNone,
     true},
    {"--submitted-after",
     kText,
     false,
     kRunEngines,
     false,
     "With --list: only runs submitted after the time (RFC 3339 with an offset, or a duration "
     "back from now such as 24h)",
     Completion::kNothing,
     {},
     {},
     ScriptOption::kNone,
     true},
    {"--submitted-before",
     kText,
     false,
     kRunEngines,
     false,
     "With --list: only runs submitted before the time (RFC 3339 with an offset, or a duration "
     "back from now such as 24h)",
     Completion::kNothing,
     {},
     {},
     ScriptOption::kNone,
     true},
    {"--kill-matching",
     kNone,
     false,
     kRunEngines,
     false,
     "With --list and a filter: show the matching runs that would be cancelled; with --yes, "
     "cancel those still running, one by one",
     Completion::kNothing,
     {},
     {},
     ScriptOption::kNone,
     true},
    {"--yes",
     kNone,
     false,
     kRunEngines,
     false,
     "With --kill-matching: cancel, not only show",
     Completion::kNothing,
     {},
     {},
     ScriptOption::kNone,
     true},
    {"--save",
     kText,
     false,
     Bit(kSpark),
     false,
     "With --logs: write the driver's lines to this file as well, whole or not at all",
     Completion::kFiles,
     {},
     {},
     ScriptOption::kNone,
     true},
    // Known to the scanner, acted on by no engine: Spark passes them on in its parameters.
    {"--queue", kText, false, kNoEngine, false, "Known, and passed on by Spark only"},
    {"--detach", kText, false, kNoEngine, false, "Known, and passed on by Spark only"},
    {"--max-results", kNumber, false, kNoEngine, false, "Known, and passed on by Spark only"},
    // The options for scripts, in the order the manual lists them.
    {"--wait",
     kNone,
     false,
     kEveryEngine,
     true,
     "After a submission or --status of a Spark, Flink or Ray run (or --logs ID -f of a Spark "
     "run), poll the run until it ends, print a line at each change of its state, and take the "
     "exit status from how it ended",
     Completion::kNothing,
     {},
     {},
     ScriptOption::kWait},
    {"--timeout",
     kDuration,
     false,
     kEveryEngine,
     true,
     "Bound the whole run, each request included (90s, 30m, 1h30m, 500ms; a bare number is "
     "seconds); when it runs out, exit 124 and leave the run as it is",
     Completion::kNothing,
     {},
     "duration",
     ScriptOption::kTimeout},
    {"--poll-interval",
     kDuration,
     false,
     kEveryEngine,
     true,
     "The first pause between polls while waiting (default 2s, at least 100ms), kept as asked; "
     "later pauses grow by half, up to 30s or the first pause when that is longer",
     Completion::kNothing,
     {},
     "duration",
     ScriptOption::kPollInterval},
    {"--output", kText, false, kEveryEngine, true,
     "text (the default), json or jsonl. json: standard output then holds one JSON document, "
     "and every other line goes to standard error; once a run exists the document names it and "
     "says how it ended (Ending). jsonl: standard output holds events, one JSON object a line, "
     "written as they happen (see EVENTS), and every other line goes to standard error",
     Completion::kWords, "text json jsonl", "format", ScriptOption::kOutput},
    {"--dry-run",
     kNone,
     false,
     kEveryEngine,
     true,
     "Build and sign the request the command line would send, print it (method, address, "
     "headers with the signature hidden, body with secrets masked, canonical request, string to "
     "sign) and send nothing; exit 0 when the command line and the settings are valid. Not "
     "with --wait",
     Completion::kNothing,
     {},
     {},
     ScriptOption::kDryRun},
    {"--cancel-on-exit",
     kNone,
     false,
     kEveryEngine,
     true,
     "With --wait: when the wait ends by SIGINT, SIGTERM or --timeout, ask the service once to "
     "cancel the waited run and say what it answered; the exit status stays 130, 143 or 124. A "
     "second signal meanwhile ends the client at once",
     Completion::kNothing,
     {},
     {},
     ScriptOption::kCancelOnExit},
    // The settings a run uses: which folder, and the actions that show, check or write them.
    {"--profile",
     kText,
     false,
     kEveryEngine,
     true,
     "Read the settings from the profile NAME, the folder "
     "${XDG_CONFIG_HOME:-$HOME/.config}/cumulane/NAME; it wins over every CUMULANE_* variable",
     Completion::kProfiles,
     {},
     "name",
     ScriptOption::kProfile},
    {"--show-config",
     kNone,
     false,
     kEveryEngine,
     true,
     "Print each setting the run would use, where it came from, and send no request (secrets "
     "as ******)",
     Completion::kNothing,
     {},
     {},
     ScriptOption::kShowConfig},
    {"--doctor",
     kNone,
     false,
     kEveryEngine,
     true,
     "Check the settings, the network path, TLS, the key pair and the clock, one line each "
     "(ok, warn or fail); exit 1 when a check fails",
     Completion::kNothing,
     {},
     {},
     ScriptOption::kDoctor},
    {"--init-config",
     kText,
     false,
     kEveryEngine,
     true,
     "Write connection.properties (mode 0600) and appversion into DIR from the CUMULANE_* "
     "variables; an existing file is kept unless --force is given",
     Completion::kFiles,
     {},
     "dir",
     ScriptOption::kInitConfig},
    {"--force",
     kNone,
     false,
     kEveryEngine,
     true,
     "Let --init-config replace existing files",
     Completion::kNothing,
     {},
     {},
     ScriptOption::kForce},
};

}  // namespace option_rows

inline constexpr std::span<const OptionSpec> Options() { return option_rows::kOptions; }

// The row of the name, compared exactly, or none.
constexpr const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& option : option_rows::kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The name of one of the options for scripts, from its row.
constexpr std::string_view ScriptOptionName(ScriptOption which) {
  for (const OptionSpec& option : option_rows::kOptions) {
    if (option.script == which) return option.name;
  }
  return {};
}

// Each option for scripts says which it is, and only those do.
static_assert([] {
  for (const OptionSpec& option : option_rows::kOptions) {
    if (option.for_scripts != (option.script != ScriptOption::kNone)) return false;
  }
  return true;
}());

constexpr bool ActsOn(const OptionSpec& option, EngineId engine) {
  return (option.engines & Bit(engine)) != 0;
}

// Whether the engine reads no value after the option: a no-value option of its own. Another
// engine's no-value option is, for it, an option whose value it skips.
constexpr bool TakesNoValue(const OptionSpec& option, EngineId engine) {
  bool none = option.kind == ValueKind::kNone || option.kind == ValueKind::kNoneOrCount;
  return none && ActsOn(option, engine);
}

}  // namespace datas
