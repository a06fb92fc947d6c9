// The options every engine takes for scripts and schedulers: wait for a run's end and take
// the exit status from it, a time limit on the whole run, the first pause between polls, and
// one JSON document on standard output. None of them given, a run is what it always was.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/scan.h"
#include "platform/error.h"

namespace cli {

enum class OutputFormat { kText, kJson };

struct ScriptOptions {
  bool wait = false;
  std::optional<std::chrono::milliseconds> timeout;
  std::chrono::milliseconds poll_interval{2000};
  OutputFormat output = OutputFormat::kText;
  // The end of the time limit, counted from the start of the run.
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

inline constexpr std::array<std::string_view, 4> kScriptOptionNames{"--wait", "--timeout",
                                                                    "--poll-interval", "--output"};
// What the manual and the README say of each.
struct ScriptOptionHelp {
  std::string_view name;
  std::string_view kind;  // empty for an option without a value
  std::string_view text;
};
inline constexpr ScriptOptionHelp kScriptOptionHelp[] = {
    {"--wait", "",
     "After a submission or --status of a Spark, Flink or Ray run (or --logs ID -f of a Spark "
     "run), poll the run until it ends, print a line at each change of its state, and take the "
     "exit status from how it ended"},
    {"--timeout", "duration",
     "Bound the whole run, each request included (90s, 30m, 1h30m, 500ms; a bare number is "
     "seconds); when it runs out, exit 124 and leave the run as it is"},
    {"--poll-interval", "duration",
     "The first pause between polls while waiting (default 2s, at least 100ms), kept as asked; "
     "later pauses grow by half, up to 30s or the first pause when that is longer"},
    {"--output", "format",
     "text (the default) or json: standard output then holds one JSON document, and every other "
     "line goes to standard error; once a run exists the document names it and says how it "
     "ended (Ending)"},
};

// The one of them that takes no value.
inline constexpr std::string_view kWaitOption = "--wait";

// The shortest first pause between polls: anything less only loads the service.
inline constexpr std::chrono::milliseconds kMinPollInterval{100};

bool IsScriptOption(std::string_view name);

// "90s", "30m", "1h30m", "500ms": numbers each followed by h, m, s or ms, largest first; a
// bare number is seconds. Zero, signs, fractions and other units are refused.
platform::Result<std::chrono::milliseconds> ParseDuration(std::string_view text);

// Applies one of the script options with its value.
platform::Status ApplyScriptOption(ScriptOptions& options, std::string_view name,
                                   std::string_view value);

// The engine's own handler, with the script options taken first.
OptionHandler WithScriptOptions(ScriptOptions& options, OptionHandler engine);

}  // namespace cli
