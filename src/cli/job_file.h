// A submission kept as a file: TOML whose keys are the options' names without the dashes,
// tables [target.NAME] that override the top level, and the command line over both. The file
// becomes arguments in front of the command line, so its values meet exactly the checks the
// command line's do; --show-job prints what the options resolve to and where each came from.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/scan.h"
#include "cli/script_options.h"
#include "datas/options.h"
#include "platform/error.h"

namespace cli {

// One option of a job. The key is the option's name without its dashes, or "resource" and
// "args" for Spark's application and its arguments.
struct JobEntry {
  std::string key;
  std::vector<std::string> values;  // one for a single value, "true" for a switch
  bool many = false;                // an array in a file: several values or a list
  std::string source;               // "file jobs/nightly.toml:7", "target prod", "command line"
  std::size_t line = 0;             // its line in the file; 0 when it comes from elsewhere
};

// What the printing of a job reads of its keys: the application's arguments, a switch, a
// whole number, and a text as one line of the console may show it.
bool IsJobArguments(std::string_view key);
bool IsSwitchKey(std::string_view key);
bool IsIntegerKey(std::string_view key);
std::string PrintableJobText(std::string_view text);
std::string JoinedJobValues(const std::vector<std::string>& values, std::string_view between);

// Whether a job file may give the option: one that shapes a Spark, Flink or Ray submission.
bool IsJobOption(const datas::OptionSpec& option);
// The key of an option in a job file: its name without the dashes.
std::string_view JobKeyOf(const datas::OptionSpec& option);
// A value the option accepts, in the form its parser reads.
std::string_view JobSampleValue(const datas::OptionSpec& option);

// The file's entries, its target's over its top level, checked as far as no engine is
// needed. `path` names the file in the messages, each of which names the line and the key.
platform::Result<std::vector<JobEntry>> DecodeJobFile(std::string_view text, std::string_view path,
                                                      const std::optional<std::string>& target);

// Reads the job file (the settings file's limits) and decodes it.
platform::Result<std::vector<JobEntry>> ReadJobFile(const std::string& path,
                                                    const std::optional<std::string>& target);

// The value of a single-valued key of the entries, if they hold it.
std::optional<std::string> JobValue(const std::vector<JobEntry>& entries, std::string_view key);

// Refuses an entry the engine does not act on, and a file for an engine that runs no jobs.
platform::Status CheckJobEngine(const std::vector<JobEntry>& file, std::string_view path,
                                datas::EngineId engine);

// The command line's own job entries, as the engine's scanner read them.
std::vector<JobEntry> CommandLineJob(const LineReading& reading);

// The file's entries the command line does not give, the command line's over them: an option
// given on the command line replaces the file's value whole, a list's included.
std::vector<JobEntry> ResolveJob(const std::vector<JobEntry>& file,
                                 const std::vector<JobEntry>& command_line);

// What a run with a job file reads: the file's options the command line leaves out, then the
// command line, then the file's application and its arguments when the command line names none.
// The line is read as the engine that runs it reads it.
std::vector<std::string> JobArguments(const std::vector<JobEntry>& file, const CommandLine& line);

// The engine and the profile a file chooses go before everything else, as they choose what
// reads the rest; the command line's own choice stays.
std::vector<std::string> WithJobChoices(const std::vector<JobEntry>& file, const CommandLine& line);

}  // namespace cli
