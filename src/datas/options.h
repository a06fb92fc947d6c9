// The options of the client's command line, one row each: the name, the kind of value it
// takes, whether that value is a secret, the engines that act on it, what the manual says of
// it and how the shell completes its value. The scanner, the masking (the local service's
// included, which shows what a submission carries under these names), the manual and the
// completion all read these rows and nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

#include "datas/engines.h"
#include "platform/joined_text.h"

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
// a number), nothing or a text (taken only when the next argument is no option, or joined
// with "="), or a value.
enum class ValueKind : std::uint8_t {
  kNone,
  kNoneOrCount,
  kNoneOrText,
  kText,
  kNumber,
  kDuration,
  kList
};

// How the shell completes the option's value.
enum class Completion : std::uint8_t {
  kNothing,   // the value is the user's own
  kFiles,     // file names
  kEngines,   // the names "--engine" accepts
  kWords,     // the words of the row's `words`
  kProfiles,  // the folder names under the profiles' root
  kRun,       // the id of one of the newest runs of the engine on the line
  kRuns,      // such ids, comma separated
  kTargets,   // the targets of the job file given on the line
};

// Every option row, named in the code by its place in the table below (which the compiler
// checks), so that the option's spelling stands once, in its row.
enum class Opt : std::uint8_t {
  kShortFollow,
  kFollow,
  kVersion,
  kList,
  kDetailWorkspace,
  kToZo7,
  kEngine,
  kName,
  kConf,
  kClass,
  kDriverCores,
  kDriverMemory,
  kExecutorCores,
  kExecutorMemory,
  kNumExecutors,
  kJars,
  kFiles,
  kPyFiles,
  kArchives,
  kPackages,
  kCacheFile,
  kProxyUser,
  kShortTail,
  kTail,
  kLogs,
  kKill,
  kStatus,
  kDetail,
  kRestart,
  kSuspend,
  kHighPriority,
  kHeadCores,
  kHeadMemory,
  kWorkerCores,
  kWorkerMemory,
  kNumWorkers,
  kWorkerGpus,
  kEntrypointCmd,
  kEntrypointResource,
  kRuntimeEnv,
  kImage,
  kVelkId,
  kMountPath,
  kToken,
  kSubPath,
  kStorageSize,
  kDelete,
  kZo7Url,
  kZo7AccessKey,
  kZo7SecretKey,
  kWorkerNum,
  kUpgradeMode,
  kJobCores,
  kJobMemory,
  kTaskCores,
  kTaskMemory,
  kNumTasks,
  kDependencies,
  kJarUri,
  kEntryClass,
  kMainArgs,
  kInitialSavePointPath,
  kState,
  kNameMatches,
  kSubmittedAfter,
  kSubmittedBefore,
  kKillMatching,
  kYes,
  kExpect,
  kSave,
  kIdempotencyKey,
  kKeyScan,
  kKeyWindow,
  kKeyPolicy,
  kQueue,
  kDetach,
  kMaxResults,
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
  kFromFile,
  kTarget,
  kShowJob,
  kRerun,
  kCount,  // not an option: the number of rows
};

struct OptionSpec {
  Opt id;
  std::string_view name;
  ValueKind kind = ValueKind::kText;
  bool secret = false;       // the value is masked wherever it is logged or shown
  EngineSet engines = 0;     // the engines that act on it; the others still skip its value
  bool for_scripts = false;  // one of the options for scripts, which every engine takes
  std::string_view help;     // what the manual says where the engine's help text is silent
  Completion completion = Completion::kNothing;
  std::string_view words = {};       // for Completion::kWords, separated by spaces
  std::string_view shown_kind = {};  // the manual's name for the value, for scripts' options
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
inline constexpr std::string_view kWaitHelpHead = "After a submission or --status of a ";
inline constexpr std::string_view kWaitHelpTail =
    " run (or --logs ID -f of a Spark run), poll the run until it ends, print a line at each "
    "change of its state, and take the exit status from how it ended";
inline constexpr std::string_view kWaitHelp =
    platform::kJoined<kWaitHelpHead, kJobEngineTitles, kWaitHelpTail>;
inline constexpr std::string_view kRunStateWords =
    "submitted pending queued starting running restarting cancelling canceling stopping "
    "suspending deploying created scheduled initializing succeeded success finished completed "
    "failed error cancelled canceled killed stopped suspended";

// The options without a value come first, in the order the completion lists them.
inline constexpr OptionSpec kOptions[] = {
    {Opt::kShortFollow, "-f", kNone, false, Bit(kSpark), false,
     "Print the driver logs in real time"},
    {Opt::kFollow, "--follow", kNone, false, Bit(kSpark), false,
     "Print the driver logs in real time"},
    {Opt::kVersion, "--version", kNone, false, Bit(kSpark), false,
     "Print the service's client version"},
    {Opt::kList, "--list", kNoneOrCount, false, kEveryEngine, false,
     "List the most recent entries: as many as the count that follows, else 10"},
    {Opt::kDetailWorkspace, "--detail-workspace", kNone, false, kDetailWorkspace, false,
     "Accepted without a value; it selects no action for this engine"},
    {Opt::kToZo7, "--to-zo7", kNone, false, Bit(kSync), false,
     "Copy from the volume to object storage"},
    {Opt::kEngine, "--engine", kText, false, Bit(kSync), false, "Select compute engine",
     Completion::kEngines},
    {Opt::kName, "--name", kText, false, kEveryEngine, false, "A name for your application"},
    {Opt::kConf, "--conf", kText, false, Engines(kRay, kSpark, kFlink), false,
     "A configuration property, key=value"},
    {Opt::kClass, "--class", kText, false, Bit(kSpark), false, "The application's main class"},
    {Opt::kDriverCores, "--driver-cores", kNumber, false, Bit(kSpark), false,
     "Number of cores used by the driver"},
    {Opt::kDriverMemory, "--driver-memory", kText, false, Bit(kSpark), false,
     "Memory for the driver (e.g. 1g)"},
    {Opt::kExecutorCores, "--executor-cores", kNumber, false, Bit(kSpark), false,
     "Number of cores per executor"},
    {Opt::kExecutorMemory, "--executor-memory", kText, false, Bit(kSpark), false,
     "Memory per executor (e.g. 2g)"},
    {Opt::kNumExecutors, "--num-executors", kNumber, false, Bit(kSpark), false,
     "Number of executors"},
    {Opt::kJars, "--jars", kList, false, Bit(kSpark), false,
     "Jars for the classpath, comma separated", Completion::kFiles},
    {Opt::kFiles, "--files", kList, false, Bit(kSpark), false, "Files for the working directory",
     Completion::kFiles},
    {Opt::kPyFiles, "--py-files", kList, false, Bit(kSpark), false,
     "Python files for the PYTHONPATH", Completion::kFiles},
    {Opt::kArchives, "--archives", kList, false, Bit(kSpark), false, "Archives to extract",
     Completion::kFiles},
    {Opt::kPackages, "--packages", kList, false, Bit(kSpark), false, "Maven coordinates of jars"},
    {Opt::kCacheFile, "--cache-file", kList, false, Bit(kSpark), false, "Archives to cache"},
    {Opt::kProxyUser, "--proxy-user", kText, false, Bit(kSpark), false, "The user to impersonate"},
    {Opt::kShortTail, "-n", kNumber, false, Bit(kSpark), false,
     "Number of driver log lines to show"},
    {Opt::kTail, "--tail", kNumber, false, Bit(kSpark), false,
     "Number of driver log lines to show"},
    {Opt::kLogs, "--logs", kText, false, Bit(kSpark), false, "Print the driver logs of a job run",
     Completion::kRun},
    {Opt::kKill, "--kill", kText, false, kRunEngines, false, "Kill job runs", Completion::kRuns},
    {Opt::kStatus, "--status", kText, false, kRunEngines, false, "Print the state of a job run",
     Completion::kRun},
    {Opt::kDetail, "--detail", kText, false, kRunEngines, false, "Print the details of a job run",
     Completion::kRun},
    {Opt::kRestart, "--restart", kText, false, Bit(kFlink), false, "Restart a job run"},
    {Opt::kSuspend, "--suspend", kText, false, Bit(kFlink), false, "Suspend a job run"},
    {Opt::kHighPriority, "--high-priority", kText, false, Engines(kRay, kSpark), false,
     "Run with high priority (the value that follows is not examined)"},
    {Opt::kHeadCores, "--head-cores", kNumber, false, Bit(kRay), false,
     "Number of cores of the head"},
    {Opt::kHeadMemory, "--head-memory", kText, false, Bit(kRay), false,
     "Memory of the head (e.g. 2g)"},
    {Opt::kWorkerCores, "--worker-cores", kNumber, false, Bit(kRay), false,
     "Number of cores per worker"},
    {Opt::kWorkerMemory, "--worker-memory", kText, false, Bit(kRay), false,
     "Memory per worker (e.g. 2g)"},
    {Opt::kNumWorkers, "--num-workers", kNumber, false, Bit(kRay), false, "Number of workers"},
    {Opt::kWorkerGpus, "--worker-gpus", kNumber, false, Bit(kRay), false,
     "Number of GPUs per worker"},
    {Opt::kEntrypointCmd, "--entrypoint-cmd", kText, false, Bit(kRay), false,
     "The command the job runs"},
    {Opt::kEntrypointResource, "--entrypoint-resource", kText, false, Bit(kRay), false,
     "The file the command runs"},
    {Opt::kRuntimeEnv, "--runtime-env", kText, false, Bit(kRay), false, "The runtime environment"},
    {Opt::kImage, "--image", kText, false, Engines(kRay, kFlink), false,
     "The image the job runs in"},
    {Opt::kVelkId, "--velk-id", kText, false, Bit(kRay), false,
     "A shared velk volume to mount into the job"},
    {Opt::kMountPath, "--mount-path", kText, false, Bit(kRay), false,
     "Where the velk volume is mounted"},
    {Opt::kToken, "--token", kText, true, kVolumeEngines, false, "The volume's access token"},
    {Opt::kSubPath, "--sub-path", kText, false, kVolumeEngines, false,
     "The path within the volume"},
    {Opt::kStorageSize, "--storage-size", kText, false, Bit(kVelk), false,
     "The size of the volume"},
    {Opt::kDelete, "--delete", kText, false, Bit(kVelk), false, "Delete a volume"},
    {Opt::kZo7Url, "--zo7-url", kText, false, Bit(kSync), false, "The object-storage location"},
    {Opt::kZo7AccessKey, "--zo7-access-key", kText, false, Bit(kSync), false,
     "The object-storage access key"},
    {Opt::kZo7SecretKey, "--zo7-secret-key", kText, true, Bit(kSync), false,
     "The object-storage secret key"},
    {Opt::kWorkerNum, "--worker-num", kNumber, false, Bit(kSync), false,
     "Number of workers of the sync job"},
    {Opt::kUpgradeMode, "--upgrade-mode", kText, false, Bit(kFlink), false,
     "How the job is upgraded"},
    {Opt::kJobCores, "--job-cores", kNumber, false, Bit(kFlink), false,
     "Number of cores of the job manager"},
    {Opt::kJobMemory, "--job-memory", kText, false, Bit(kFlink), false,
     "Memory of the job manager (e.g. 2g)"},
    {Opt::kTaskCores, "--task-cores", kNumber, false, Bit(kFlink), false,
     "Number of cores per task manager"},
    {Opt::kTaskMemory, "--task-memory", kText, false, Bit(kFlink), false,
     "Memory per task manager (e.g. 2g)"},
    {Opt::kNumTasks, "--num-tasks", kNumber, false, Bit(kFlink), false, "Number of task managers"},
    {Opt::kDependencies, "--dependencies", kList, false, Bit(kFlink), false,
     "Files the job depends on"},
    {Opt::kJarUri, "--jar-uri", kText, false, Bit(kFlink), false, "The job's jar"},
    {Opt::kEntryClass, "--entry-class", kText, false, Bit(kFlink), false, "The job's main class"},
    {Opt::kMainArgs, "--main-args", kList, false, Bit(kFlink), false,
     "The job's arguments, comma separated"},
    {Opt::kInitialSavePointPath, "--initial-save-point-path", kText, false, Bit(kFlink), false,
     "The savepoint the job starts from"},
    // The list's filters and what acts on their matches; unused, a list is what it was.
    {Opt::kState,
     "--state",
     kText,
     false,
     kRunEngines,
     false,
     "With --list: only runs in these states, comma separated, in any letter case",
     Completion::kWords,
     kRunStateWords,
     {},
     true},
    {Opt::kNameMatches,
     "--name-matches",
     kText,
     false,
     kRunEngines,
     false,
     "With --list: only runs whose whole name matches the pattern, case-sensitive (* any "
     "characters, none too; ? exactly one character)",
     Completion::kNothing,
     {},
     {},
     true},
    {Opt::kSubmittedAfter,
     "--submitted-after",
     kText,
     false,
     kRunEngines,
     false,
     "With --list: only runs submitted after the time (RFC 3339 with an offset; a date such as "
     "2027-01-03, its midnight in ServiceTimeZone; or a duration back from now such as 2d or "
     "24h)",
     Completion::kNothing,
     {},
     {},
     true},
    {Opt::kSubmittedBefore,
     "--submitted-before",
     kText,
     false,
     kRunEngines,
     false,
     "With --list: only runs submitted before the time (RFC 3339 with an offset; a date such as "
     "2027-01-03, its midnight in ServiceTimeZone; or a duration back from now such as 2d or "
     "24h)",
     Completion::kNothing,
     {},
     {},
     true},
    {Opt::kKillMatching,
     "--kill-matching",
     kNone,
     false,
     kRunEngines,
     false,
     "With --list and a filter: show the matching runs that would be cancelled; with --yes, "
     "cancel those still running, one by one",
     Completion::kNothing,
     {},
     {},
     true},
    {Opt::kYes,
     "--yes",
     kNone,
     false,
     kRunEngines,
     false,
     "With --kill-matching: cancel, not only show",
     Completion::kNothing,
     {},
     {},
     true},
    {Opt::kExpect,
     "--expect",
     kNumber,
     false,
     kRunEngines,
     false,
     "With --kill-matching: act only if exactly this many matching runs are still live; "
     "otherwise show them, cancel nothing and exit 1",
     Completion::kNothing,
     {},
     {},
     true},
    {Opt::kSave,
     "--save",
     kText,
     false,
     Bit(kSpark),
     false,
     "With --logs: write the driver's lines to this file as well, whole or not at all",
     Completion::kFiles,
     {},
     {},
     true},
    // A submission that a retry of the same command finds instead of starting twice.
    {Opt::kIdempotencyKey,
     "--idempotency-key",
     kText,
     false,
     kRunEngines,
     false,
     "With a submission and --name: carry KEY (1 to 64 of A-Z a-z 0-9 . _ -) in the run's "
     "settings and first look for a run of the same name that carries it: a live or succeeded "
     "one is taken as this submission's run and nothing is sent; after a failed or cancelled "
     "one, a new run is submitted. CUMULANE_IDEMPOTENCY_KEY gives it when the option is absent",
     Completion::kNothing,
     {},
     {},
     true},
    {Opt::kKeyScan,
     "--key-scan",
     kNumber,
     false,
     kRunEngines,
     false,
     "With --idempotency-key: how many of the most recent runs the look reads (default 200, at "
     "most 1000)",
     Completion::kNothing,
     {},
     {},
     true},
    {Opt::kKeyWindow,
     "--key-window",
     kDuration,
     false,
     kRunEngines,
     false,
     "With --idempotency-key: how far back a run counts, by its submission time read in "
     "ServiceTimeZone (default 24h)",
     Completion::kNothing,
     {},
     {},
     true},
    {Opt::kKeyPolicy,
     "--key-policy",
     kText,
     false,
     kRunEngines,
     false,
     "With --idempotency-key: rerun (the default) submits again after a failed or cancelled "
     "run carrying the key; never-rerun exits 2 instead, naming that run",
     Completion::kWords,
     "rerun never-rerun",
     {},
     true},
    // Known to the scanner, acted on by no engine: Spark passes them on in its parameters.
    {Opt::kQueue, "--queue", kText, false, kNoEngine, false, "Known, and passed on by Spark only"},
    {Opt::kDetach, "--detach", kText, false, kNoEngine, false,
     "Known, and passed on by Spark only"},
    {Opt::kMaxResults, "--max-results", kNumber, false, kNoEngine, false,
     "Known, and passed on by Spark only"},
    // The options for scripts, in the order the manual lists them.
    {Opt::kWait,
     "--wait",
     kNone,
     false,
     kEveryEngine,
     true,
     kWaitHelp,
     Completion::kNothing,
     {},
     {}},
    {Opt::kTimeout,
     "--timeout",
     kDuration,
     false,
     kEveryEngine,
     true,
     "Bound the whole run, each request included (90s, 30m, 1h30m, 500ms; a bare number is "
     "seconds); when it runs out, exit 124 and leave the run as it is",
     Completion::kNothing,
     {},
     "duration"},
    {Opt::kPollInterval,
     "--poll-interval",
     kDuration,
     false,
     kEveryEngine,
     true,
     "The first pause between polls while waiting (default 2s, at least 100ms), kept as asked; "
     "later pauses grow by half, up to 30s or the first pause when that is longer",
     Completion::kNothing,
     {},
     "duration"},
    {Opt::kOutput, "--output", kText, false, kEveryEngine, true,
     "text (the default), json or jsonl. json: standard output then holds one JSON document, "
     "and every other line goes to standard error; once a run exists the document names it and "
     "says how it ended (Ending). jsonl: standard output holds events, one JSON object a line, "
     "written as they happen (see EVENTS), and every other line goes to standard error",
     Completion::kWords, "text json jsonl", "format"},
    {Opt::kDryRun,
     "--dry-run",
     kNone,
     false,
     kEveryEngine,
     true,
     "Build and sign the request the command line would send, print it (method, address as "
     "sent, headers with the signature hidden, body with secrets masked, canonical request, "
     "string to sign, their hashes hidden beside a masked body) and send nothing; exit 0 when "
     "the command line and the settings are valid. Not with --wait, --doctor or --init-config",
     Completion::kNothing,
     {},
     {}},
    {Opt::kCancelOnExit,
     "--cancel-on-exit",
     kNone,
     false,
     kEveryEngine,
     true,
     "With --wait: when the wait ends by SIGINT, SIGTERM or --timeout, ask the service once to "
     "cancel the waited run and say what it answered; the exit status stays 130, 143 or 124. A "
     "second signal meanwhile ends the client at once",
     Completion::kNothing,
     {},
     {}},
    // The settings a run uses: which folder, and the actions that show, check or write them.
    {Opt::kProfile,
     "--profile",
     kText,
     false,
     kEveryEngine,
     true,
     "Read the settings from the profile NAME, the folder "
     "${XDG_CONFIG_HOME:-$HOME/.config}/cumulane/NAME; it wins over every CUMULANE_* variable",
     Completion::kProfiles,
     {},
     "name"},
    {Opt::kShowConfig,
     "--show-config",
     kNone,
     false,
     kEveryEngine,
     true,
     "Print each setting the run would use, where it came from, and send no request (secrets "
     "as ******); with no settings file yet, where it looked, in order, and what the CUMULANE_* "
     "variables would give, and exit 1",
     Completion::kNothing,
     {},
     {}},
    {Opt::kDoctor,
     "--doctor",
     kNone,
     false,
     kEveryEngine,
     true,
     "Check the settings, the network path, TLS, the key pair and the clock, one line each "
     "(ok, warn or fail), after the client's own version (ok client: cumulane-submit VERSION); "
     "exit 1 when a check fails",
     Completion::kNothing,
     {},
     {}},
    {Opt::kInitConfig,
     "--init-config",
     kNoneOrText,
     false,
     kEveryEngine,
     true,
     "Write connection.properties (mode 0600) and appversion into DIR; without DIR, into the "
     "folder of the profile --profile or CUMULANE_PROFILE names, else of the profile default, "
     "making its missing folders with mode 0700, and print the command that checks it. On a "
     "terminal it asks for every setting, the endpoint included (Enter keeps the default in "
     "brackets; the secret is not echoed), else it takes the CUMULANE_* variables. An existing "
     "file is kept unless --force is given",
     Completion::kFiles,
     {},
     "[dir]"},
    {Opt::kForce,
     "--force",
     kNone,
     false,
     kEveryEngine,
     true,
     "Let --init-config replace existing files",
     Completion::kNothing,
     {},
     {}},
    // A submission kept as a file: its options as TOML keys, with targets that override them.
    {Opt::kFromFile,
     "--from-file",
     kText,
     false,
     kEveryEngine,
     true,
     "For a Spark, Flink or Ray submission: take the options from the job file FILE (TOML, "
     "keys as the options' names without the dashes); the command line overrides the target, "
     "which overrides the file",
     Completion::kFiles,
     {},
     "file"},
    {Opt::kTarget,
     "--target",
     kText,
     false,
     kEveryEngine,
     true,
     "With --from-file: apply the file's table [target.NAME] over its top level",
     Completion::kTargets,
     {},
     "name"},
    {Opt::kShowJob,
     "--show-job",
     kNone,
     false,
     kEveryEngine,
     true,
     "Print each option the submission would use, its value and where it came from, and send "
     "nothing (secrets as ******); with --output toml, the job as a job file",
     Completion::kNothing,
     {},
     {}},
    {Opt::kRerun,
     "--rerun",
     kText,
     false,
     kEveryEngine,
     true,
     "Submit a new Spark, Flink or Ray run from the submission of the run ID as the service "
     "keeps it, its release included; each option given (or taken from --from-file) overrides "
     "its field, and the name stays unless given",
     Completion::kNothing,
     {},
     "id"},
};

}  // namespace option_rows

inline constexpr std::span<const OptionSpec> Options() { return option_rows::kOptions; }

// A missing, extra or misplaced row does not compile.
static_assert(std::size(option_rows::kOptions) == std::to_underlying(Opt::kCount),
              "one row for each Opt");
static_assert(
    [] {
      for (std::size_t i = 0; i < std::size(option_rows::kOptions); ++i) {
        if (std::to_underlying(option_rows::kOptions[i].id) != i) return false;
      }
      return true;
    }(),
    "the rows stand in the order of Opt");

// The row of an option the code names.
constexpr const OptionSpec& RowOf(Opt id) { return option_rows::kOptions[std::to_underlying(id)]; }
constexpr std::string_view NameOf(Opt id) { return RowOf(id).name; }

// The row of the name, compared exactly, or none.
constexpr const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& option : option_rows::kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

constexpr bool ActsOn(const OptionSpec& option, EngineId engine) {
  return (option.engines & Bit(engine)) != 0;
}

// Whether the engine reads no value after the option: a no-value option of its own. Another
// engine's no-value option is, for it, an option whose value it skips.
constexpr bool TakesNoValue(const OptionSpec& option, EngineId engine) {
  bool none = option.kind == ValueKind::kNone || option.kind == ValueKind::kNoneOrCount ||
              option.kind == ValueKind::kNoneOrText;
  return none && ActsOn(option, engine);
}

}  // namespace datas
