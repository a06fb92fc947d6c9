#include "cli/run_filter.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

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
  // Moved only after every digit was read, so a failed read leaves the position where it was.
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
  // "-0530" gives -(5 * 3600 + 30 * 60) = -19800 seconds; the colon is optional, but text left
  // after the minutes refuses the whole offset.
  if (!hours || !minutes || at != text.size() || *hours > 23 || *minutes > 59) return std::nullopt;
  return seconds(sign * (*hours * 3600 + *minutes * 60));
}

// A zone name the system's time-zone data holds: a regular file of zone data (it starts with
// "TZif") below its folder. The C library would read anything else, a folder or a file
// elsewhere, as UTC, and every window would be shifted by the zone's offset.
bool knownZoneName(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  if (!std::ranges::all_of(name, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' ||
               c == '+' || c == '.';
      })) {
    return false;
  }
  for (const std::string& part : platform::Split(name, '/')) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  const char* dir = std::getenv("TZDIR");
  const std::filesystem::path folder(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo");
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(folder, error);
  if (error) return false;
  const std::filesystem::path file = std::filesystem::canonical(folder / name, error);
  if (error) return false;
  // A link may lead elsewhere in the zone data (most names are links), never out of it.
  auto [inside, rest] = std::ranges::mismatch(root, file);
  if (inside != root.end() || rest == file.end()) return false;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  std::array<char, 4> magic{};
  bool zone_data = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                   ::read(fd, magic.data(), magic.size()) == 4 &&
                   std::string_view(magic.data(), magic.size()) == "TZif";
  ::close(fd);
  return zone_data;
}

// "2027-01-03" from `at` on: the day, with `at` past it.
std::optional<std::chrono::local_days> dateAt(std::string_view text, std::size_t& at) {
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

// "2027-01-03" and nothing more: a day, whose midnight a bound means.
std::optional<std::chrono::local_days> dateAlone(std::string_view text) {
  std::size_t at = 0;
  auto day = dateAt(text, at);
  if (!day || at != text.size()) return std::nullopt;
  return day;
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
  // Seconds as they are: the system clock's nanoseconds would overflow past 2262.
  std::time_t t = static_cast<std::time_t>(wall.time_since_epoch().count());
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
  auto date = dateAt(text, at);
  bool ok = date && expect(text, at, "Tt ");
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
  if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  ServiceTime time{*date + hours(*hour) + minutes(*minute) + seconds(*second), {}};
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

namespace {

// A pattern's piece between two stars: each element one character of text to match, or
// empty for "?", which matches any one.
using Segment = std::vector<std::string_view>;

// One character: the byte at `at` and the continuation bytes after it.
std::string_view characterAt(std::string_view text, std::size_t at) {
  std::size_t n = 1;
  while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
  return text.substr(at, n);
}

std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at < text.size(); at += out.back().size()) {
    out.push_back(characterAt(text, at));
  }
  return out;
}

bool segmentAt(const Segment& segment, const std::vector<std::string_view>& text, std::size_t at) {
  for (std::size_t j = 0; j < segment.size(); ++j) {
    if (!segment[j].empty() && segment[j] != text[at + j]) return false;
  }
  return true;
}

// The first place at or after `from` where the segment matches and ends by `limit`.
std::optional<std::size_t> findSegment(const Segment& segment,
                                       const std::vector<std::string_view>& text, std::size_t from,
                                       std::size_t limit) {
  const std::size_t k = segment.size();
  if (from > limit || limit - from < k) return std::nullopt;
  if (k == 0) return from;
  if (std::ranges::any_of(segment, &std::string_view::empty)) {
    for (std::size_t at = from; at + k <= limit; ++at) {
      if (segmentAt(segment, text, at)) return at;
    }
    return std::nullopt;
  }
  // Without "?", Knuth-Morris-Pratt: each character of the name is looked at a bounded
  // number of times however the pattern repeats itself.
  std::vector<std::size_t> border(k, 0);
  for (std::size_t i = 1, b = 0; i < k; ++i) {
    while (b > 0 && segment[i] != segment[b]) b = border[b - 1];
    if (segment[i] == segment[b]) ++b;
    border[i] = b;
  }
  for (std::size_t i = from, matched = 0; i < limit; ++i) {
    while (matched > 0 && text[i] != segment[matched]) matched = border[matched - 1];
    if (text[i] == segment[matched]) ++matched;
    if (matched == k) return i + 1 - k;
  }
  return std::nullopt;
}

}  // namespace

bool GlobMatches(std::string_view pattern, std::string_view text) {
  // The pieces between stars match leftmost, each after the one before: the first at the
  // start, the last at the end. Time grows with the name's length, not with its product
  // with the pattern's, so a long name cannot stall a list.
  std::vector<Segment> segments(1);
  for (std::size_t at = 0; at < pattern.size();) {
    const char c = pattern[at];
    if (c == '*' || c == '?') {
      if (c == '*') segments.emplace_back();
      if (c == '?') segments.back().emplace_back();
      ++at;
      continue;
    }
    std::string_view one = characterAt(pattern, at);
    segments.back().push_back(one);
    at += one.size();
  }
  const std::vector<std::string_view> chars = characters(text);
  const std::size_t n = chars.size();
  const Segment& first = segments.front();
  if (segments.size() == 1) return first.size() == n && segmentAt(first, chars, 0);
  const Segment& last = segments.back();
  if (first.size() + last.size() > n) return false;
  if (!segmentAt(first, chars, 0) || !segmentAt(last, chars, n - last.size())) return false;
  std::size_t at = first.size();
  const std::size_t limit = n - last.size();
  for (std::size_t i = 1; i + 1 < segments.size(); ++i) {
    auto found = findSegment(segments[i], chars, at, limit);
    if (!found) return false;
    at = *found + segments[i].size();
  }
  return true;
}

bool RunFilter::Active() const {
  // Looks at the time texts, not the bounds read from them, so the answer holds before Prepare has
  // run.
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
  // The run's own offset wins over the service's zone, which a successful Prepare has set whenever
  // there is a bound.
  SysSeconds at = time->offset ? SysSeconds(time->wall.time_since_epoch() - *time->offset)
                               : zone->ToInstant(time->wall);
  // Both bounds are exclusive: a run submitted exactly at one is left out.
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
