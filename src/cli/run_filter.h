// What an operator narrows a job-run list to (states, a name pattern, a window of submission
// times) and what acts on the matches (a bulk cancel, previewed first), plus where a driver
// log is saved. The job engines take these options alike; none given, a list is unchanged.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/idempotency.h"
#include "cli/scan.h"
#include "datas/engines.h"
#include "platform/error.h"

namespace cli {

using SysSeconds = std::chrono::sys_seconds;

// The zone a service's zone-less time is read in: a fixed offset, or a named zone of the
// system's time-zone data.
class ServiceZone {
 public:
  // "UTC" (also empty), "+08:00" / "-05:30", or a name such as "Asia/Shanghai".
  static platform::Result<ServiceZone> Named(std::string_view name);
  // The instant of a wall-clock time in this zone.
  SysSeconds ToInstant(std::chrono::local_seconds wall) const;

 private:
  std::optional<std::chrono::seconds> offset_;  // absent: the named zone
  std::string name_;
};

// "2024-05-01T12:00:00+08:00" or "2024-05-01 12:00:00" (fraction and a "Z" or offset
// optional): the wall time and its offset, when the text gives one.
struct ServiceTime {
  std::chrono::local_seconds wall;
  std::optional<std::chrono::seconds> offset;
};
std::optional<ServiceTime> ParseServiceTime(std::string_view text);

// A filter's bound: RFC 3339 with its offset, a date (its midnight in `zone`), or a duration
// back from `now` ("90m", "24h", and days: "2d", "1d12h").
platform::Result<SysSeconds> ParseBound(std::string_view text, SysSeconds now,
                                        const ServiceZone& zone);

// Whole-text match: "*" any run of characters, "?" one character (one UTF-8 sequence).
bool GlobMatches(std::string_view pattern, std::string_view text);

// What a filter reads of a listed run.
struct RunFacts {
  std::string_view id;
  std::string_view name;
  std::string_view state;
  std::string_view submit_time;
};

struct RunFilter {
  std::vector<std::string> states;  // as given; compared without regard to letter case
  std::optional<std::string> name_pattern;
  std::optional<std::string> after_text;
  std::optional<std::string> before_text;
  // Read from the texts once the zone is known (Prepare).
  std::optional<SysSeconds> after;
  std::optional<SysSeconds> before;
  std::optional<ServiceZone> zone;

  bool Active() const;
  // Reads the bounds (`now` for a duration) and the zone a time filter needs.
  platform::Status Prepare(std::string_view zone_name, SysSeconds now);
  bool Matches(const RunFacts& run) const;
};

// The options of the job engines' list and driver log beyond the count and the target.
struct ListOptions {
  RunFilter filter;
  bool kill_matching = false;
  bool yes = false;
  std::optional<std::int64_t> expect;    // the count of live matches the bulk cancel is bound to
  std::optional<std::string> save_path;  // the driver log's file
  KeyOptions key;                        // a submission's --idempotency-key
};

// Applies one of the options the rows mark for the list action.
platform::Status ApplyListOption(ListOptions& options, std::string_view name,
                                 std::string_view value);

// The engine's own handler, with the list's options the engine takes applied first.
OptionHandler WithListOptions(ListOptions& options, datas::EngineId engine,
                              OptionHandler engine_handler);

// The command line's mistakes: a filter or a bulk cancel outside a list, --kill-matching
// without a filter, --yes or --expect without it, --save outside the driver log; a bad state
// name, a count that is no whole number.
platform::Status CheckListOptions(const ListOptions& options, std::string_view action);

}  // namespace cli
