#include "cli/run_filter.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "cli/script_options.h"
#include "cli/wait.h"
#include "logging/log.h"
#include "platform/strings.h"

namespace cli {
namespace {

using std::chrono::seconds;

// Reads `count` digits at `at`, moving past them.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += count;
  return value;
}

bool expect(std::string_view text, std::size_t& at, std::string_view one_of) {
  if (at >= text.size() || one_of.find(text[at]) == std::string_view::npos) return false;
  ++at;
  return true;
}

// "+08:00", "-0530" or "Z" at `at`, to the end of the text.
std::optional<seconds> offsetAt(std::string_view text, std::size_t at) {
  if (text.substr(at) == "Z" || text.substr(at) == "z") return seconds(0);
  if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
  int sign = text[at] == '-' ? -1 : 1;
  ++at;
  auto hours = digits(text, at, 2);
  if (at < text.size() && text[at] == ':') ++at;
  auto minutes = digits(text, at, 2);
  if (!hours || !minutes || at != text.size() || *hours > 23 || *minutes > 59) return std::nullopt;
  return seconds(sign * (*hours * 3600 + *minutes * 60));
}

// A zone name the system's time-zone data holds, as a path below its folder.
bool knownZoneName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return false;
  if (!std::ranges::all_of(name, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' ||
               c == '+';
      })) {
    return false;
  }
  const char* dir = std::getenv("TZDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo");
  return access((path + "/" + name).c_str(), R_OK) == 0;
}

// "2027-01-03" and nothing more: a day, whose midnight a bound means.
std::optional<std::chrono::local_days> dateAlone(std::string_view text) {
  if (text.size() != 10) return std::nullopt;
  std::size_t at = 0;
  auto year = digits(text, at, 4);
  bool ok = year && expect(text, at, "-");
  auto month = digits(text, at, 2);
  ok = ok && month && expect(text, at, "-");
  auto day = digits(text, at, 2);
  if (!ok || !day) return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year(*year),
                                   std::chrono::month(static_cast<unsigned>(*month)),
                                   std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return std::nullopt;
  return std::chrono::local_days(date);
}

// "2d" or "2d12h": days back, then what the other durations say. A filter reaches back a
// few years at most; six digits keep the arithmetic far from overflow.
std::optional<seconds> daysBack(std::string_view text) {
  std::size_t d = text.find('d');
  if (d == 0 || d == std::string_view::npos || d > 6) return std::nullopt;
  std::size_t at = 0;
  auto days = digits(text, at, d);
  if (!days) return std::nullopt;
  std::string_view rest = text.substr(d + 1);
  seconds back = std::chrono::days(*days);
  if (rest.empty()) return back;
  // A bare number after the days would be read as seconds, which nobody means by "2d5".
  if (std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  auto more = ParseDuration(rest);
  if (!more) return std::nullopt;
  return back + std::chrono::duration_cast<seconds>(*more);
}

bool anyFold(const std::vector<std::string>& words, std::string_view word) {
  return std::ranges::any_of(words,
                             [&](const std::string& w) { return platform::EqualFold(w, word); });
}

}  // namespace

platform::Result<ServiceZone> ServiceZone::Named(std::string_view name) {
  ServiceZone zone;
  if (name.empty() || name == "UTC" || name == "Z") {
    zone.offset_ = seconds(0);
    return zone;
  }
  if (auto offset = offsetAt(name, 0)) {
    zone.offset_ = *offset;
    return zone;
  }
  zone.name_ = std::string(name);
  if (!knownZoneName(zone.name_)) {
    logging::Errorf("unknown ServiceTimeZone: {}", name);
    return platform::Fail(fmt::format(
        "unknown ServiceTimeZone \"{}\" (use UTC, an offset such as +08:00, or a zone name such as "
        "Asia/Shanghai)",
        name));
  }
  return zone;
}

SysSeconds ServiceZone::ToInstant(std::chrono::local_seconds wall) const {
  if (offset_) return SysSeconds(wall.time_since_epoch() - *offset_);
  // The C library knows the named zones; the client is one thread while it lists.
  const char* old = std::getenv("TZ");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TZ", (":" + name_).c_str(), 1);
  tzset();
  std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::system_clock::time_point(wall.time_since_epoch()));
  std::tm tm{};
  gmtime_r(&t, &tm);
  tm.tm_isdst = -1;
  std::time_t instant = std::mktime(&tm);
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  return SysSeconds(seconds(instant));
}

std::optional<ServiceTime> ParseServiceTime(std::string_view text) {
  std::size_t at = 0;
  auto year = digits(text, at, 4);
  bool ok = year && expect(text, at, "-");
  auto month = digits(text, at, 2);
  ok = ok && month && expect(text, at, "-");
  auto day = digits(text, at, 2);
  ok = ok && day && expect(text, at, "Tt ");
  auto hour = digits(text, at, 2);
  ok = ok && hour && expect(text, at, ":");
  auto minute = digits(text, at, 2);
  ok = ok && minute && expect(text, at, ":");
  auto second = digits(text, at, 2);
  if (!ok || !second) return std::nullopt;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  }
  using namespace std::chrono;
  year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                      std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  ServiceTime time{local_days(date) + hours(*hour) + minutes(*minute) + seconds(*second), {}};
  if (at == text.size()) return time;
  time.offset = offsetAt(text, at);
  if (!time.offset) return std::nullopt;
  return time;
}

platform::Result<SysSeconds> ParseBound(std::string_view text, SysSeconds now,
                                        const ServiceZone& zone) {
  if (auto time = ParseServiceTime(text); time && time->offset) {
    return SysSeconds(time->wall.time_since_epoch() - *time->offset);
  }
  if (auto day = dateAlone(text)) return zone.ToInstant(std::chrono::local_seconds(*day));
  if (auto back = daysBack(text)) return now - *back;
  if (auto back = ParseDuration(text)) {
    return now - std::chrono::duration_cast<seconds>(*back);
  }
  return platform::Fail(fmt::format(
      "invalid time \"{}\": use RFC 3339 with an offset (2024-05-01T08:00:00+08:00), a date "
      "(2024-05-01: its midnight in ServiceTimeZone) or a duration back from now (2d, 24h, 90m)",
      text));
}

bool GlobMatches(std::string_view pattern, std::string_view text) {
  // The classic two-pointer match with one star to return to: linear in practice, never
  // exponential, whatever the pattern.
  std::size_t p = 0, t = 0;
  std::optional<std::size_t> star_p, star_t;
  auto sequenceLength = [&](std::size_t at) {
    std::size_t n = 1;
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
    return n;
  };
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = p++;
      star_t = t;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      t += sequenceLength(t);
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star_p) {
      p = *star_p + 1;
      *star_t += sequenceLength(*star_t);
      t = *star_t;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool RunFilter::Active() const {
  return !states.empty() || name_pattern || after_text || before_text;
}

platform::Status RunFilter::Prepare(std::string_view zone_name, SysSeconds now) {
  if (!after_text && !before_text) return {};
  // The zone first: a date is a midnight in it, and the runs' own times are read in it.
  auto named = ServiceZone::Named(zone_name);
  if (!named) return std::unexpected(named.error());
  zone = std::move(*named);
  for (const auto& [text, bound] : {std::pair{&after_text, &after}, {&before_text, &before}}) {
    if (!*text) continue;
    auto read = ParseBound(**text, now, *zone);
    if (!read) {
      logging::Errorf("{}", read.error().Message());
      return std::unexpected(read.error());
    }
    *bound = *read;
  }
  return {};
}

bool RunFilter::Matches(const RunFacts& run) const {
  if (!states.empty() && !anyFold(states, run.state)) return false;
  if (name_pattern && !GlobMatches(*name_pattern, run.name)) return false;
  if (!after && !before) return true;
  auto time = ParseServiceTime(run.submit_time);
  // A run without a readable submission time cannot be said to fall in the window.
  if (!time) return false;
  SysSeconds at = time->offset ? SysSeconds(time->wall.time_since_epoch() - *time->offset)
                               : zone->ToInstant(time->wall);
  return (!after || at > *after) && (!before || at < *before);
}

platform::Status ApplyListOption(ListOptions& options, std::string_view name,
                                 std::string_view value) {
  logging::Debugf("{} {}", name, value);
  const datas::OptionSpec* row = datas::FindOption(name);
  RunFilter& filter = options.filter;
  using datas::Opt;
  const Opt id = row != nullptr ? row->id : Opt::kCount;
  if (IsKeyOption(id)) return ApplyKeyOption(options.key, *row, value);
  if (id == Opt::kState) {
    filter.states = platform::Split(value, ',');
    for (const std::string& state : filter.states) {
      if (!IsKnownRunState(state)) {
        return platform::Fail(fmt::format("--state: unknown state \"{}\" (known: {})", state,
                                          row != nullptr ? row->words : ""));
      }
    }
  } else if (id == Opt::kNameMatches) {
    filter.name_pattern = std::string(value);
  } else if (id == Opt::kSubmittedAfter) {
    filter.after_text = std::string(value);
  } else if (id == Opt::kSubmittedBefore) {
    filter.before_text = std::string(value);
  } else if (id == Opt::kKillMatching) {
    options.kill_matching = true;
  } else if (id == Opt::kYes) {
    options.yes = true;
  } else if (id == Opt::kExpect) {
    // Digits only: a sign, a blank or a fraction is a count misread, not a count.
    platform::IntReading count = platform::ParseInt(value);
    bool digits =
        !value.empty() && std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || !count.ok) {
      return platform::Fail(
          fmt::format("{} takes a whole number of runs, 0 or more, not \"{}\"", name, value));
    }
    options.expect = count.value;
  } else {
    options.save_path = std::string(value);
  }
  return {};
}

OptionHandler WithListOptions(ListOptions& options, datas::EngineId engine,
                              OptionHandler engine_handler) {
  return [&options, engine, next = std::move(engine_handler)](
             std::string_view name, std::string_view value) -> platform::Status {
    const datas::OptionSpec* row = datas::FindOption(name);
    if (row != nullptr && row->for_lists && datas::ActsOn(*row, engine)) {
      return ApplyListOption(options, name, value);
    }
    // Refused once the command line is read, as the other options out of place are.
    if (row != nullptr && IsKeyOption(row->id)) {
      options.key.misplaced = std::string(row->name);
      return {};
    }
    return next(name, value);
  };
}

platform::Status CheckListOptions(const ListOptions& options, std::string_view action) {
  auto refuse = [](std::string message) -> platform::Status {
    logging::Errorf("{}", message);
    return platform::Fail(std::move(message));
  };
  bool filtered = options.filter.Active();
  if ((filtered || options.kill_matching) && action != "LIST") {
    return refuse(
        "--state, --name-matches, --submitted-after, --submitted-before and "
        "--kill-matching act on --list only");
  }
  if (options.kill_matching && !filtered) {
    return refuse(
        "--kill-matching needs a filter: --state, --name-matches, --submitted-after or "
        "--submitted-before");
  }
  if (options.yes && !options.kill_matching) return refuse("--yes goes with --kill-matching");
  if (options.expect && !options.kill_matching) {
    return refuse("--expect goes with --kill-matching");
  }
  if (options.save_path && action != "LOGS") return refuse("--save goes with --logs");
  if (options.save_path && options.save_path->empty()) return refuse("--save needs a file name");
  return {};
}

}  // namespace cli
