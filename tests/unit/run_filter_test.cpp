// The list's filters: the name pattern, the service's times and the bounds, and the rows'
// state words against the states the wait knows.
#include "cli/run_filter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli/wait.h"
#include "datas/options.h"
#include "platform/strings.h"

namespace {

using namespace std::chrono;

TEST(GlobMatches, WholeNameWithStarAndQuestionMark) {
  struct Case {
    std::string pattern, text;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"etl-*", "etl-daily", true},
      {"etl-*", "my-etl-daily", false},
      {"etl", "etl-daily", false},
      {"*daily", "etl-daily", true},
      {"e?l-*", "etl-x", true},
      {"?", "", false},
      {"*", "", true},
      {"", "", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"??", "作业", true},
      {"?", "作业", false},
      {"*a*a*a*a*a*b", std::string(200, 'a'), false},
      // Pieces between stars are found leftmost, in order, the last one at the end.
      {"*ab*ab", "abab", true},
      {"*ab*ab", "aba", false},
      {"a*a", "a", false},
      {"*aab*", "aaaab", true},
      {"*a?c*", "abbaxc", true},
      {"*?", "作", true},
      {"*业", "作业", true},
      {"*\xa1", "\xe4\xb8\xa1", false},
      {"AB*", "ab", false},
      // Long names against a long piece: found or missing, without trying every start.
      {"*" + std::string(10'000, 'a') + "b", std::string(1 << 20, 'a'), false},
      {"*" + std::string(10'000, 'a') + "b", std::string(1 << 20, 'a') + "b", true},
      {"*" + std::string(10'000, 'a') + "b*", std::string(1 << 20, 'a') + "bc", true},
      {"x*" + std::string(5'000, 'a') + "?b*y", "x" + std::string(1 << 16, 'a') + "by", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::GlobMatches(c.pattern, c.text), c.matches)
        << c.pattern.substr(0, 40) << " / " << c.text.substr(0, 40);
  }
}

TEST(ServiceTime, ReadsTheServicesForms) {
  struct Case {
    std::string text;
    bool ok;
    std::int64_t wall;                   // seconds since the epoch as a wall time
    std::optional<std::int64_t> offset;  // seconds
  };
  // The wall time stays as written, whatever the offset: 08:00 at +08:00 is kept as 08:00 with
  // 28800 beside it, not turned into midnight UTC. A missing offset is different from Z, which
  // gives 0, and the fraction of a second is dropped.
  const std::int64_t kDay = 1607990400;  // 2020-12-15 00:00:00
  const std::vector<Case> cases = {
      {"2020-12-15 08:00:00", true, kDay + 8 * 3600, std::nullopt},
      {"2020-12-15T08:00:00Z", true, kDay + 8 * 3600, 0},
      {"2020-12-15T08:00:00.123+08:00", true, kDay + 8 * 3600, 8 * 3600},
      {"2020-12-15t08:00:00-0530", true, kDay + 8 * 3600, -(5 * 3600 + 30 * 60)},
      {"2020-12-15", false, 0, std::nullopt},
      {"2020-02-30 08:00:00", false, 0, std::nullopt},
      {"2020-12-15 08:00:00 junk", false, 0, std::nullopt},
      {"", false, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    auto read = cli::ParseServiceTime(c.text);
    ASSERT_EQ(read.has_value(), c.ok) << c.text;
    if (!read) continue;
    EXPECT_EQ(read->wall.time_since_epoch().count(), c.wall) << c.text;
    EXPECT_EQ(read->offset.has_value(), c.offset.has_value()) << c.text;
    if (c.offset) {
      EXPECT_EQ(read->offset->count(), *c.offset) << c.text;
    }
  }
}

TEST(ParseBound, AnOffsetADateOrADurationBack) {
  const std::int64_t kNow = 2'000'000'000;
  const cli::SysSeconds now{seconds(kNow)};
  const std::int64_t kMidnight = 1798934400;  // 2027-01-03 00:00:00 UTC
  struct Case {
    std::string text, zone;
    std::optional<std::int64_t> instant;  // absent: refused
  };
  const std::vector<Case> cases = {
      {"24h", "UTC", kNow - 86400},
      {"90m", "+08:00", kNow - 5400},
      {"2d", "UTC", kNow - 2 * 86400},
      {"1d12h", "UTC", kNow - 36 * 3600},
      {"0d", "UTC", kNow},
      // An offset of its own wins over the zone.
      {"2020-12-15T08:00:00+08:00", "-05:00", 1607990400},
      {"2027-01-03", "UTC", kMidnight},
      {"2027-01-03", "+08:00", kMidnight - 8 * 3600},
      {"2027-01-03", "America/New_York", kMidnight + 5 * 3600},
      // Far past what the system clock's nanoseconds hold, in a named zone as in an offset.
      {"3026-06-01", "Asia/Shanghai", 33337152000},
      {"2020-12-15 08:00:00", "UTC", std::nullopt},
      {"yesterday", "UTC", std::nullopt},
      {"-1h", "UTC", std::nullopt},
      {"", "UTC", std::nullopt},
      {"d", "UTC", std::nullopt},
      {"2d5", "UTC", std::nullopt},
      {"2h1d", "UTC", std::nullopt},
      {"1234567d", "UTC", std::nullopt},
      {"2027-02-30", "UTC", std::nullopt},
      {"2027-1-3", "UTC", std::nullopt},
      {"2027-01-03x", "UTC", std::nullopt},
  };
  for (const Case& c : cases) {
    auto zone = cli::ServiceZone::Named(c.zone);
    ASSERT_TRUE(zone.has_value()) << c.zone;
    auto read = cli::ParseBound(c.text, now, *zone);
    ASSERT_EQ(read.has_value(), c.instant.has_value()) << c.text << " in " << c.zone;
    if (c.instant) {
      EXPECT_EQ(read->time_since_epoch().count(), *c.instant) << c.text;
    }
  }
  auto refused = cli::ParseBound("yesterday", now, *cli::ServiceZone::Named("UTC"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(),
            "invalid time \"yesterday\": use RFC 3339 with an offset (2024-05-01T08:00:00+08:00), "
            "a date (2024-05-01: its midnight in ServiceTimeZone) or a duration back from now "
            "(2d, 24h, 90m)");
}

TEST(ServiceZone, OffsetsAndUtc) {
  const local_seconds wall{seconds(1607990400)};
  // A zone ahead of UTC reaches the same wall time earlier, so its offset is subtracted.
  for (const auto& [name, instant] : std::vector<std::pair<std::string, std::int64_t>>{
           {"", 1607990400}, {"UTC", 1607990400}, {"+08:00", 1607990400 - 8 * 3600}}) {
    auto zone = cli::ServiceZone::Named(name);
    ASSERT_TRUE(zone.has_value()) << name;
    EXPECT_EQ(zone->ToInstant(wall).time_since_epoch().count(), instant) << name;
  }
  // An unknown zone and names written as file paths are refused alike.
  for (const char* bad : {"Nowhere/Atlantis", "../../etc/passwd", "/etc/localtime"}) {
    EXPECT_FALSE(cli::ServiceZone::Named(bad).has_value()) << bad;
  }
}

// A zone is a file of zone data below the zone folder: a folder, a file of something else, a
// link out of the folder and a path through ".." name none, whatever the C library would make
// of them.
TEST(ServiceZone, NamesOnlyZoneDataBelowTheFolder) {
  namespace fs = std::filesystem;
  const fs::path shanghai = "/usr/share/zoneinfo/Asia/Shanghai";
  if (!fs::is_regular_file(shanghai)) GTEST_SKIP() << "no zone data on this machine";
  std::string made = (fs::temp_directory_path() / "zones-XXXXXX").string();
  ASSERT_NE(::mkdtemp(made.data()), nullptr);
  const fs::path root = made;
  const fs::path zones = root / "zoneinfo";
  fs::create_directories(zones / "Asia");
  fs::copy_file(shanghai, zones / "Asia" / "Shanghai");
  fs::copy_file(shanghai, root / "Outside");
  fs::create_symlink("Asia/Shanghai", zones / "PRC");
  fs::create_symlink(root / "Outside", zones / "Elsewhere");
  std::ofstream(zones / "Asia" / "Notes") << "TZ is not here\n";
  const char* saved = std::getenv("TZDIR");
  const std::string kept = saved != nullptr ? saved : "";
  ::setenv("TZDIR", zones.c_str(), 1);
  const local_seconds wall{seconds(1607990400)};
  for (const char* good : {"Asia/Shanghai", "PRC"}) {
    auto zone = cli::ServiceZone::Named(good);
    ASSERT_TRUE(zone.has_value()) << good;
    EXPECT_EQ(zone->ToInstant(wall).time_since_epoch().count(), 1607990400 - 8 * 3600) << good;
  }
  for (const char* bad : {"Asia", "Asia/", "Elsewhere", "Asia/Notes", "Asia/../Asia/Shanghai",
                          "./PRC", "Asia//Shanghai", "Outside", "../Outside"}) {
    auto zone = cli::ServiceZone::Named(bad);
    ASSERT_FALSE(zone.has_value()) << bad;
    EXPECT_TRUE(zone.error().Message().starts_with("unknown ServiceTimeZone")) << bad;
  }
  if (saved != nullptr) {
    ::setenv("TZDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TZDIR");
  }
  fs::remove_all(root);
}

// The completion offers exactly the states the filter takes.
TEST(RunFilterRows, StateWordsAreTheKnownStates) {
  const datas::OptionSpec* state = datas::FindOption("--state");
  // The loop below reads through this pointer, so a missing option has to end the test here.
  ASSERT_NE(state, nullptr);
  for (const std::string& word : platform::Split(std::string(state->words), ' ')) {
    EXPECT_TRUE(cli::IsKnownRunState(word)) << word;
  }
  EXPECT_TRUE(cli::IsKnownRunState("RUNNING"));
  EXPECT_FALSE(cli::IsKnownRunState("runing"));
}

TEST(RunFilter, UnusedChangesNothingAndMistakesAreNamed) {
  EXPECT_TRUE(cli::CheckListOptions({}, "SUBMIT").has_value());
  cli::ListOptions kill;
  kill.kill_matching = true;
  // Killing what matches needs a filter to match by; a single state is enough, as the next check
  // shows. The switch belongs to listing, so KILL refuses it even with a filter.
  EXPECT_FALSE(cli::CheckListOptions(kill, "LIST").has_value());
  kill.filter.states = {"running"};
  EXPECT_TRUE(cli::CheckListOptions(kill, "LIST").has_value());
  EXPECT_FALSE(cli::CheckListOptions(kill, "KILL").has_value());
}

TEST(RunFilter, ExpectTakesAWholeCountAndGoesWithKillMatching) {
  struct Case {
    std::string value;
    std::optional<std::int64_t> count;  // none: refused
  };
  const std::vector<Case> kCases = {
      {"0", 0},   {"3", 3},    {"007", 7}, {"", {}},    {"-1", {}},
      {"+1", {}}, {"1.5", {}}, {" 1", {}}, {"two", {}}, {"99999999999999999999", {}},
  };
  for (const Case& c : kCases) {
    cli::ListOptions options;
    auto applied = cli::ApplyListOption(options, "--expect", c.value);
    EXPECT_EQ(applied.has_value(), c.count.has_value()) << c.value;
    EXPECT_EQ(options.expect, c.count) << c.value;
    if (!applied) {
      EXPECT_EQ(applied.error().Message(),
                "--expect takes a whole number of runs, 0 or more, not \"" + c.value + "\"");
    }
  }
  cli::ListOptions bound;
  bound.filter.states = {"running"};
  bound.expect = 2;
  auto alone = cli::CheckListOptions(bound, "LIST");
  ASSERT_FALSE(alone.has_value());
  EXPECT_EQ(alone.error().Message(), "--expect goes with --kill-matching");
  bound.kill_matching = true;
  EXPECT_TRUE(cli::CheckListOptions(bound, "LIST").has_value());
}

}  // namespace
