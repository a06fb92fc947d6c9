// Feeds arbitrary text to what reads a list filter's words and the settings' zone: the zone
// name, a service's time, a bound, and a name pattern against a name. A zone name that climbs
// out of the zone data (".." or an empty part) is never taken, a pattern without wildcards
// matches exactly itself, and "*" matches everything.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/run_filter.h"
#include "logging/log.h"
#include "support/quiet_log.h"

namespace {

bool climbs(std::string_view name) {
  if (name.find("..") != std::string_view::npos || name.find("//") != std::string_view::npos) {
    return true;
  }
  return name.starts_with('/') || name.ends_with('/');
}

bool plain(std::string_view pattern) {
  return pattern.find_first_of("*?") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  test_support::QuietLog();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first line is the zone or the pattern, the rest the time or the name.
  const std::size_t cut = text.find('\n');
  const std::string_view first = text.substr(0, cut);
  const std::string_view rest = cut == std::string_view::npos ? "" : text.substr(cut + 1);

  auto zone = cli::ServiceZone::Named(first);
  if (zone && climbs(first) && !first.starts_with('+') && !first.starts_with('-')) std::abort();
  const cli::SysSeconds now{std::chrono::seconds(1'800'000'000)};
  (void)cli::ParseServiceTime(rest);
  if (zone) (void)cli::ParseBound(rest, now, *zone);

  // Long patterns against long names stay cheap; the matcher must stay linear in the name.
  if (!cli::GlobMatches("*", rest)) std::abort();
  const bool matched = cli::GlobMatches(first, rest);
  if (plain(first) && matched != (first == rest)) std::abort();
  if (plain(first) && !cli::GlobMatches(first, first)) std::abort();
  return 0;
}
