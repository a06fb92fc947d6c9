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
#include "datas/option_spec.h"
#include "platform/joined_text.h"

namespace datas {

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
inline constexpr std::string_view kFromFileHelpHead = "For a ";
inline constexpr std::string_view kFromFileHelpTail =
    " submission: take the options from the job file FILE (TOML, keys as the options' names "
    "without the dashes); the command line overrides the target, which overrides the file";
inline constexpr std::string_view kFromFileHelp =
    platform::kJoined<kFromFileHelpHead, kJobEngineTitles, kFromFileHelpTail>;
inline constexpr std::string_view kRerunHelpHead = "Submit a new ";
inline constexpr std::string_view kRerunHelpTail =
    " run from the submission of the run ID as the service keeps it, its release included; each "
    "option given (or taken from --from-file) overrides its field, and the name stays unless "
    "given";
inline constexpr std::string_view kRerunHelp =
    platform::kJoined<kRerunHelpHead, kJobEngineTitles, kRerunHelpTail>;
inline constexpr std::string_view kRunStateWords =
    "submitted pending queued starting running restarting cancelling canceling stopping "
    "suspending deploying created scheduled initializing succeeded success finished completed "
    "failed error cancelled canceled killed stopped suspended";

// The options without a value come first, in the order the completion lists them.
inline constexpr OptionSpec kOptions[] = {
    {.id = Opt::kShortFollow,
     .name = "-f",
     .kind = kNone,
     .engines = Bit(kSpark),
     .help = "Print the driver logs in real time"},
    {.id = Opt::kFollow,
     .name = "--follow",
     .kind = kNone,
     .engines = Bit(kSpark),
     .help = "Print the driver logs in real time"},
    {.id = Opt::kVersion,
     .name = "--version",
     .kind = kNone,
     .engines = Bit(kSpark),
     .help = "Print the service's client version"},
    {.id = Opt::kList,
     .name = "--list",
     .kind = kNoneOrCount,
     .help = "List the most recent entries: as many as the count that follows, else 10"},
    {.id = Opt::kDetailWorkspace,
     .name = "--detail-workspace",
     .kind = kNone,
     .engines = kDetailWorkspace,
     .help = "Accepted without a value; it selects no action for this engine"},
    {.id = Opt::kToZo7,
     .name = "--to-zo7",
     .kind = kNone,
     .engines = Bit(kSync),
     .help = "Copy from the volume to object storage"},
    {.id = Opt::kEngine,
     .name = "--engine",
     .engines = Bit(kSync),
     .help = "Select compute engine",
     .completion = Completion::kEngines},
    {.id = Opt::kName, .name = "--name", .help = "A name for your application"},
    {.id = Opt::kConf,
     .name = "--conf",
     .engines = Engines(kRay, kSpark, kFlink),
     .help = "A configuration property, key=value"},
    {.id = Opt::kClass,
     .name = "--class",
     .engines = Bit(kSpark),
     .help = "The application's main class"},
    {.id = Opt::kDriverCores,
     .name = "--driver-cores",
     .kind = kNumber,
     .engines = Bit(kSpark),
     .help = "Number of cores used by the driver"},
    {.id = Opt::kDriverMemory,
     .name = "--driver-memory",
     .engines = Bit(kSpark),
     .help = "Memory for the driver (e.g. 1g)"},
    {.id = Opt::kExecutorCores,
     .name = "--executor-cores",
     .kind = kNumber,
     .engines = Bit(kSpark),
     .help = "Number of cores per executor"},
    {.id = Opt::kExecutorMemory,
     .name = "--executor-memory",
     .engines = Bit(kSpark),
     .help = "Memory per executor (e.g. 2g)"},
    {.id = Opt::kNumExecutors,
     .name = "--num-executors",
     .kind = kNumber,
     .engines = Bit(kSpark),
     .help = "Number of executors"},
    {.id = Opt::kJars,
     .name = "--jars",
     .kind = kList,
     .engines = Bit(kSpark),
     .help = "Jars for the classpath, comma separated",
     .completion = Completion::kFiles},
    {.id = Opt::kFiles,
     .name = "--files",
     .kind = kList,
     .engines = Bit(kSpark),
     .help = "Files for the working directory",
     .completion = Completion::kFiles},
    {.id = Opt::kPyFiles,
     .name = "--py-files",
     .kind = kList,
     .engines = Bit(kSpark),
     .help = "Python files for the PYTHONPATH",
     .completion = Completion::kFiles},
    {.id = Opt::kArchives,
     .name = "--archives",
     .kind = kList,
     .engines = Bit(kSpark),
     .help = "Archives to extract",
     .completion = Completion::kFiles},
    {.id = Opt::kPackages,
     .name = "--packages",
     .kind = kList,
     .engines = Bit(kSpark),
     .help = "Maven coordinates of jars"},
    {.id = Opt::kCacheFile,
     .name = "--cache-file",
     .kind = kList,
     .engines = Bit(kSpark),
     .help = "Archives to cache"},
    {.id = Opt::kProxyUser,
     .name = "--proxy-user",
     .engines = Bit(kSpark),
     .help = "The user to impersonate"},
    {.id = Opt::kShortTail,
     .name = "-n",
     .kind = kNumber,
     .engines = Bit(kSpark),
     .help = "Number of driver log lines to show"},
    {.id = Opt::kTail,
     .name = "--tail",
     .kind = kNumber,
     .engines = Bit(kSpark),
     .help = "Number of driver log lines to show"},
    {.id = Opt::kLogs,
     .name = "--logs",
     .engines = Bit(kSpark),
     .help = "Print the driver logs of a job run",
     .completion = Completion::kRun},
    {.id = Opt::kKill,
     .name = "--kill",
     .engines = kRunEngines,
     .help = "Kill job runs",
     .completion = Completion::kRuns},
    {.id = Opt::kStatus,
     .name = "--status",
     .engines = kRunEngines,
     .help = "Print the state of a job run",
     .completion = Completion::kRun},
    {.id = Opt::kDetail,
     .name = "--detail",
     .engines = kRunEngines,
     .help = "Print the details of a job run",
     .completion = Completion::kRun},
    {.id = Opt::kRestart, .name = "--restart", .engines = Bit(kFlink), .help = "Restart a job run"},
    {.id = Opt::kSuspend, .name = "--suspend", .engines = Bit(kFlink), .help = "Suspend a job run"},
    {.id = Opt::kHighPriority,
     .name = "--high-priority",
     .engines = Engines(kRay, kSpark),
     .help = "Run with high priority (the value that follows is not examined)"},
    {.id = Opt::kHeadCores,
     .name = "--head-cores",
     .kind = kNumber,
     .engines = Bit(kRay),
     .help = "Number of cores of the head"},
    {.id = Opt::kHeadMemory,
     .name = "--head-memory",
     .engines = Bit(kRay),
     .help = "Memory of the head (e.g. 2g)"},
    {.id = Opt::kWorkerCores,
     .name = "--worker-cores",
     .kind = kNumber,
     .engines = Bit(kRay),
     .help = "Number of cores per worker"},
    {.id = Opt::kWorkerMemory,
     .name = "--worker-memory",
     .engines = Bit(kRay),
     .help = "Memory per worker (e.g. 2g)"},
    {.id = Opt::kNumWorkers,
     .name = "--num-workers",
     .kind = kNumber,
     .engines = Bit(kRay),
     .help = "Number of workers"},
    {.id = Opt::kWorkerGpus,
     .name = "--worker-gpus",
     .kind = kNumber,
     .engines = Bit(kRay),
     .help = "Number of GPUs per worker"},
    {.id = Opt::kEntrypointCmd,
     .name = "--entrypoint-cmd",
     .engines = Bit(kRay),
     .help = "The command the job runs"},
    {.id = Opt::kEntrypointResource,
     .name = "--entrypoint-resource",
     .engines = Bit(kRay),
     .help = "The file the command runs"},
    {.id = Opt::kRuntimeEnv,
     .name = "--runtime-env",
     .engines = Bit(kRay),
     .help = "The runtime environment"},
    {.id = Opt::kImage,
     .name = "--image",
     .engines = Engines(kRay, kFlink),
     .help = "The image the job runs in"},
    {.id = Opt::kVelkId,
     .name = "--velk-id",
     .engines = Bit(kRay),
     .help = "A shared velk volume to mount into the job"},
    {.id = Opt::kMountPath,
     .name = "--mount-path",
     .engines = Bit(kRay),
     .help = "Where the velk volume is mounted"},
    {.id = Opt::kToken,
     .name = "--token",
     .secret = true,
     .engines = kVolumeEngines,
     .help = "The volume's access token"},
    {.id = Opt::kSubPath,
     .name = "--sub-path",
     .engines = kVolumeEngines,
     .help = "The path within the volume"},
    {.id = Opt::kStorageSize,
     .name = "--storage-size",
     .engines = Bit(kVelk),
     .help = "The size of the volume"},
    {.id = Opt::kDelete, .name = "--delete", .engines = Bit(kVelk), .help = "Delete a volume"},
    {.id = Opt::kZo7Url,
     .name = "--zo7-url",
     .engines = Bit(kSync),
     .help = "The object-storage location"},
    {.id = Opt::kZo7AccessKey,
     .name = "--zo7-access-key",
     .engines = Bit(kSync),
     .help = "The object-storage access key"},
    {.id = Opt::kZo7SecretKey,
     .name = "--zo7-secret-key",
     .secret = true,
     .engines = Bit(kSync),
     .help = "The object-storage secret key"},
    {.id = Opt::kWorkerNum,
     .name = "--worker-num",
     .kind = kNumber,
     .engines = Bit(kSync),
     .help = "Number of workers of the sync job"},
    {.id = Opt::kUpgradeMode,
     .name = "--upgrade-mode",
     .engines = Bit(kFlink),
     .help = "How the job is upgraded"},
    {.id = Opt::kJobCores,
     .name = "--job-cores",
     .kind = kNumber,
     .engines = Bit(kFlink),
     .help = "Number of cores of the job manager"},
    {.id = Opt::kJobMemory,
     .name = "--job-memory",
     .engines = Bit(kFlink),
     .help = "Memory of the job manager (e.g. 2g)"},
    {.id = Opt::kTaskCores,
     .name = "--task-cores",
     .kind = kNumber,
     .engines = Bit(kFlink),
     .help = "Number of cores per task manager"},
    {.id = Opt::kTaskMemory,
     .name = "--task-memory",
     .engines = Bit(kFlink),
     .help = "Memory per task manager (e.g. 2g)"},
    {.id = Opt::kNumTasks,
     .name = "--num-tasks",
     .kind = kNumber,
     .engines = Bit(kFlink),
     .help = "Number of task managers"},
    {.id = Opt::kDependencies,
     .name = "--dependencies",
     .kind = kList,
     .engines = Bit(kFlink),
     .help = "Files the job depends on"},
    {.id = Opt::kJarUri, .name = "--jar-uri", .engines = Bit(kFlink), .help = "The job's jar"},
    {.id = Opt::kEntryClass,
     .name = "--entry-class",
     .engines = Bit(kFlink),
     .help = "The job's main class"},
    {.id = Opt::kMainArgs,
     .name = "--main-args",
     .kind = kList,
     .engines = Bit(kFlink),
     .help = "The job's arguments, comma separated"},
    {.id = Opt::kInitialSavePointPath,
     .name = "--initial-save-point-path",
     .engines = Bit(kFlink),
     .help = "The savepoint the job starts from"},
    // The list's filters and what acts on their matches; unused, a list is what it was.
    {.id = Opt::kState,
     .name = "--state",
     .engines = kRunEngines,
     .help = "With --list: only runs in these states, comma separated, in any letter case",
     .completion = Completion::kWords,
     .words = kRunStateWords,
     .for_lists = true},
    {.id = Opt::kNameMatches,
     .name = "--name-matches",
     .engines = kRunEngines,
     .help = "With --list: only runs whose whole name matches the pattern, case-sensitive (* any "
             "characters, none too; ? exactly one character)",
     .for_lists = true},
    {.id = Opt::kSubmittedAfter,
     .name = "--submitted-after",
     .engines = kRunEngines,
     .help =
         "With --list: only runs submitted after the time (RFC 3339 with an offset; a date such as "
         "2027-01-03, its midnight in ServiceTimeZone; or a duration back from now such as 2d or "
         "24h)",
     .for_lists = true},
    {.id = Opt::kSubmittedBefore,
     .name = "--submitted-before",
     .engines = kRunEngines,
     .help =
         "With --list: only runs submitted before the time (RFC 3339 with an offset; a date such "
         "as "
         "2027-01-03, its midnight in ServiceTimeZone; or a duration back from now such as 2d or "
         "24h)",
     .for_lists = true},
    {.id = Opt::kKillMatching,
     .name = "--kill-matching",
     .kind = kNone,
     .engines = kRunEngines,
     .help =
         "With --list and a filter: show the matching runs that would be cancelled; with --yes, "
         "cancel those still running, one by one",
     .for_lists = true},
    {.id = Opt::kYes,
     .name = "--yes",
     .kind = kNone,
     .engines = kRunEngines,
     .help = "With --kill-matching: cancel, not only show",
     .for_lists = true},
    {.id = Opt::kExpect,
     .name = "--expect",
     .kind = kNumber,
     .engines = kRunEngines,
     .help = "With --kill-matching: act only if exactly this many matching runs are still live; "
             "otherwise show them, cancel nothing and exit 1",
     .for_lists = true},
    {.id = Opt::kSave,
     .name = "--save",
     .engines = Bit(kSpark),
     .help = "With --logs: write the driver's lines to this file as well, whole or not at all",
     .completion = Completion::kFiles,
     .for_lists = true},
    // A submission that a retry of the same command finds instead of starting twice.
    {.id = Opt::kIdempotencyKey,
     .name = "--idempotency-key",
     .engines = kRunEngines,
     .help =
         "With a submission and --name: carry KEY (1 to 64 of A-Z a-z 0-9 . _ -) in the run's "
         "settings and first look for a run of the same name that carries it: a live or succeeded "
         "one is taken as this submission's run and nothing is sent; after a failed or cancelled "
         "one, a new run is submitted. CUMULANE_IDEMPOTENCY_KEY gives it when the option is absent",
     .for_lists = true},
    {.id = Opt::kKeyScan,
     .name = "--key-scan",
     .kind = kNumber,
     .engines = kRunEngines,
     .help =
         "With --idempotency-key: how many of the most recent runs the look reads (default 200, at "
         "most 1000)",
     .for_lists = true},
    {.id = Opt::kKeyWindow,
     .name = "--key-window",
     .kind = kDuration,
     .engines = kRunEngines,
     .help = "With --idempotency-key: how far back a run counts, by its submission time read in "
             "ServiceTimeZone (default 24h)",
     .for_lists = true},
    {.id = Opt::kKeyPolicy,
     .name = "--key-policy",
     .engines = kRunEngines,
     .help =
         "With --idempotency-key: rerun (the default) submits again after a failed or cancelled "
         "run carrying the key; never-rerun exits 2 instead, naming that run",
     .completion = Completion::kWords,
     .words = "rerun never-rerun",
     .for_lists = true},
    // Known to the scanner, acted on by no engine: Spark passes them on in its parameters.
    {.id = Opt::kQueue,
     .name = "--queue",
     .engines = kNoEngine,
     .help = "Known, and passed on by Spark only"},
    {.id = Opt::kDetach,
     .name = "--detach",
     .engines = kNoEngine,
     .help = "Known, and passed on by Spark only"},
    {.id = Opt::kMaxResults,
     .name = "--max-results",
     .kind = kNumber,
     .engines = kNoEngine,
     .help = "Known, and passed on by Spark only"},
    // The options for scripts, in the order the manual lists them.
    {.id = Opt::kWait, .name = "--wait", .kind = kNone, .for_scripts = true, .help = kWaitHelp},
    {.id = Opt::kTimeout,
     .name = "--timeout",
     .kind = kDuration,
     .for_scripts = true,
     .help = "Bound the whole run, each request included (90s, 30m, 1h30m, 500ms; a bare number is "
             "seconds); when it runs out, exit 124 and leave the run as it is",
     .shown_kind = "duration"},
    {.id = Opt::kPollInterval,
     .name = "--poll-interval",
     .kind = kDuration,
     .for_scripts = true,
     .help =
         "The first pause between polls while waiting (default 2s, at least 100ms), kept as asked; "
         "later pauses grow by half, up to 30s or the first pause when that is longer",
     .shown_kind = "duration"},
    {.id = Opt::kOutput,
     .name = "--output",
     .for_scripts = true,
     .help =
         "text (the default), json or jsonl. json: standard output then holds one JSON document, "
         "and every other line goes to standard error; once a run exists the document names it and "
         "says how it ended (Ending). jsonl: standard output holds events, one JSON object a line, "
         "written as they happen (see EVENTS), and every other line goes to standard error",
     .completion = Completion::kWords,
     .words = "text json jsonl",
     .shown_kind = "format"},
    {.id = Opt::kDryRun,
     .name = "--dry-run",
     .kind = kNone,
     .for_scripts = true,
     .help =
         "Build and sign the request the command line would send, print it (method, address as "
         "sent, headers with the signature hidden, body with secrets masked, canonical request, "
         "string to sign, their hashes hidden beside a masked body) and send nothing; exit 0 when "
         "the command line and the settings are valid. Not with --wait, --doctor or --init-config"},
    {.id = Opt::kCancelOnExit,
     .name = "--cancel-on-exit",
     .kind = kNone,
     .for_scripts = true,
     .help =
         "With --wait: when the wait ends by SIGINT, SIGTERM or --timeout, ask the service once to "
         "cancel the waited run and say what it answered; the exit status stays 130, 143 or 124. A "
         "second signal meanwhile ends the client at once"},
    // The settings a run uses: which folder, and the actions that show, check or write them.
    {.id = Opt::kProfile,
     .name = "--profile",
     .for_scripts = true,
     .help =
         "Read the settings from the profile NAME, the folder "
         "${XDG_CONFIG_HOME:-$HOME/.config}/cumulane/NAME; it wins over every CUMULANE_* variable",
     .completion = Completion::kProfiles,
     .shown_kind = "name"},
    {.id = Opt::kShowConfig,
     .name = "--show-config",
     .kind = kNone,
     .for_scripts = true,
     .help =
         "Print each setting the run would use, where it came from, and send no request (secrets "
         "as ******); with no settings file yet, where it looked, in order, and what the "
         "CUMULANE_* "
         "variables would give, and exit 1"},
    {.id = Opt::kDoctor,
     .name = "--doctor",
     .kind = kNone,
     .for_scripts = true,
     .help =
         "Check the settings, the network path, TLS, the key pair and the clock, one line each "
         "(ok, warn or fail), after the client's own version (ok client: cumulane-submit VERSION); "
         "exit 1 when a check fails"},
    {.id = Opt::kInitConfig,
     .name = "--init-config",
     .kind = kNoneOrText,
     .for_scripts = true,
     .help =
         "Write connection.properties (mode 0600) and appversion into DIR; without DIR, into the "
         "folder of the profile --profile or CUMULANE_PROFILE names, else of the profile default, "
         "making its missing folders with mode 0700, and print the command that checks it. On a "
         "terminal it asks for every setting, the endpoint included (Enter keeps the default in "
         "brackets; the secret is not echoed), else it takes the CUMULANE_* variables. An existing "
         "file is kept unless --force is given",
     .completion = Completion::kFiles,
     .shown_kind = "[dir]"},
    {.id = Opt::kForce,
     .name = "--force",
     .kind = kNone,
     .for_scripts = true,
     .help = "Let --init-config replace existing files"},
    // A submission kept as a file: its options as TOML keys, with targets that override them.
    {.id = Opt::kFromFile,
     .name = "--from-file",
     .for_scripts = true,
     .help = kFromFileHelp,
     .completion = Completion::kFiles,
     .shown_kind = "file"},
    {.id = Opt::kTarget,
     .name = "--target",
     .for_scripts = true,
     .help = "With --from-file: apply the file's table [target.NAME] over its top level",
     .completion = Completion::kTargets,
     .shown_kind = "name"},
    {.id = Opt::kShowJob,
     .name = "--show-job",
     .kind = kNone,
     .for_scripts = true,
     .help =
         "Print each option the submission would use, its value and where it came from, and send "
         "nothing (secrets as ******); with --output toml, the job as a job file"},
    {.id = Opt::kRerun,
     .name = "--rerun",
     .for_scripts = true,
     .help = kRerunHelp,
     .shown_kind = "id"},
};

}  // namespace option_rows

inline constexpr std::span<const OptionSpec> Options() { return option_rows::kOptions; }

// A missing or extra row does not compile.
static_assert(std::size(option_rows::kOptions) == std::to_underlying(Opt::kCount),
              "one row for each Opt");

// Nor does a misplaced one, and the compiler names the place where it stands.
template <std::size_t kPlace>
struct RowInPlace {
  static_assert(std::to_underlying(option_rows::kOptions[kPlace].id) == kPlace,
                "the row at this place names another Opt: the rows stand in the order of Opt");
  static constexpr bool value = true;
};
template <std::size_t... kPlaces>
constexpr bool RowsInPlace(std::index_sequence<kPlaces...>) {
  return (RowInPlace<kPlaces>::value && ...);
}
static_assert(RowsInPlace(std::make_index_sequence<std::size(option_rows::kOptions)>{}));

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

}  // namespace datas
