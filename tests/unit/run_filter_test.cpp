// The list's filters: the name pattern, the service's times and the bounds, and the rows'
// state words against the states the wait knows.
#include "cli/run_filter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::GlobMatches(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
  }
}

TEST(ServiceTime, ReadsTheServicesForms) {
  struct Case {
    std::string text;
    bool ok;
    std::int64_t wall;                   // seconds since the epoch as a wall time
    std::optional<std::int64_t> offset;  // seconds
  };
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

TEST(ParseBound, AnOffsetOrADurationBack) {
  const cli::SysSeconds now{seconds(2'000'000'000)};
  EXPECT_EQ(cli::ParseBound("24h", now)->time_since_epoch().count(), 2'000'000'000 - 86400);
  EXPECT_EQ(cli::ParseBound("2020-12-15T08:00:00+08:00", now)->time_since_epoch().count(),
            1607990400);
  for (const char* bad : {"2020-12-15 08:00:00", "yesterday", "-1h", ""}) {
    EXPECT_FALSE(cli::ParseBound(bad, now).has_value()) << bad;
  }
}

TEST(ServiceZone, OffsetsAndUtc) {
  const local_seconds wall{seconds(1607990400)};
  for (const auto& [name, instant] : std::vector<std::pair<std::string, std::int64_t>>{
           {"", 1607990400}, {"UTC", 1607990400}, {"+08:00", 1607990400 - 8 * 3600}}) {
    auto zone = cli::ServiceZone::Named(name);
    ASSERT_TRUE(zone.has_value()) << name;
    EXPECT_EQ(zone->ToInstant(wall).time_since_epoch().count(), instant) << name;
  }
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
  EXPECT_FALSE(cli::CheckListOptions(kill, "LIST").has_value());
  kill.filter.states = {"running"};
  EXPECT_TRUE(cli::CheckListOptions(kill, "LIST").has_value());
  EXPECT_FALSE(cli::CheckListOptions(kill, "KILL").has_value());
}

}  // namespace
