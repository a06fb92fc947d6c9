// The engines' scanners on the actions they share (list, kill, status, detail and the
// others that pick an action): the action, target and count a command line gives, as one
// table over the engines. What each engine's submission holds is tested in its own file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flink/flink_client.h"
#include "juicefs-sync/sync_client.h"
#include "juicefs/juicefs_client.h"
#include "platform/record.h"
#include "ray/ray_client.h"
#include "spark/spark_client.h"

namespace {

// What a scan gave: an error, or the action, target and count; `fields` are the volume's or
// the sync job's own fields, which no action option may touch.
struct EngineScan {
  std::string error = {};
  std::string action = {};
  std::string target = {};
  std::int64_t max_results = 0;
  std::string fields = {};
};

template <class Client>
EngineScan scanWith(const std::vector<std::string>& args) {
  Client client;
  client.InitSubmit();
  auto status = client.ReadWords(args);
  if (!status) return {.error = status.error().Message()};
  const auto& s = *client.Submit;
  EngineScan scan{.action = s.Action, .max_results = s.MaxResults};
  if constexpr (requires { s.TargetJrId; }) scan.target = s.TargetJrId;
  if constexpr (requires { s.JuiceFsSubmitData; }) {
    const auto& d = s.JuiceFsSubmitData;
    scan.fields = d.Name + "," + d.Token + "," + d.PathPattern + "," + d.StorageSize;
  }
  if constexpr (requires { s.CreateJuiceFsSyncJobRequest; }) {
    const auto& job = s.CreateJuiceFsSyncJobRequest;
    scan.fields = (job.ToZo7 ? "true," : "false,") + std::to_string(job.WorkerNum);
  }
  return scan;
}

struct ScannerOf {
  std::string engine;
  EngineScan (*scan)(const std::vector<std::string>&);
  std::string untouched;  // `fields` after a scan that sets none
};

const ScannerOf kScanners[] = {
    {"spark", scanWith<spark::CumulaneSparkClient>, ""},
    {"flink", scanWith<flink::CumulaneFlinkClient>, ""},
    {"ray", scanWith<ray::CumulaneRayClient>, ""},
    {"velk", scanWith<juicefs::CumulaneJuiceFsClient>, ",,,"},
    {"sync", scanWith<juicefs_sync::CumulaneJuiceFsSyncJobClient>, "false,0"},
};

TEST(EngineScanner, ActionsTargetsAndCounts) {
  struct Case {
    std::string engine;
    std::vector<std::string> args;
    std::string action;
    std::string target = {};
    std::int64_t max_results = 0;
    std::string error = {};  // not empty: the scan fails with it
  } cases[] = {
      // Spark never refuses a count: one it cannot read is the default.
      {"spark", {"--list"}, "LIST", "", 10},
      {"spark", {"--list", "5"}, "LIST", "", 5},
      {"spark", {"--list", "abc"}, "LIST", "", 10},
      {"spark", {"--list=5"}, "LIST", "", 10},
      {"spark", {"--list=5", "7"}, "LIST", "", 7},
      {"spark", {"--kill", "a,b"}, "KILL", "a,b"},
      {"spark", {"--kill", "a", "--status", "b"}, "STATUS", "b"},
      {"spark", {"--detail", "x"}, "DETAIL", "x"},
      {"spark", {"--logs", "j1"}, "LOGS", "j1"},
      {"spark", {"--version"}, "VERSION"},
      {"spark", {"--detail-workspace"}, "DETAIL-WORKSPACE"},
      {"spark", {"--status", "a", "--driver-cores"}, "STATUS", "a"},

      {"flink", {"--engine", "flink"}, "SUBMIT"},
      {"flink", {"--list"}, "LIST", "", 10},
      {"flink", {"--list", "25"}, "LIST", "", 25},
      {"flink", {"--list=25"}, "LIST", "", 10},
      {"flink", {"--list", "0"}, "LIST", "", 0},
      {"flink", {"--list", "-3"}, "LIST", "", -3},
      {"flink", {"--list", "next"}, "", "", 0, "Unknown option: next"},
      {"flink", {"--list", "--detail", "j"}, "DETAIL", "j", 10},
      {"flink", {"--detail-workspace=x", "--engine", "flink"}, "DETAIL-WORKSPACE"},
      {"flink", {"--kill", "a,b"}, "KILL", "a,b"},
      {"flink", {"--kill", "a", "--status", "b"}, "STATUS", "b"},
      {"flink", {"--restart=r1"}, "RESTART", "r1"},
      {"flink", {"--suspend", "s1"}, "SUSPEND", "s1"},
      // Known options of other engines pass with the value they take.
      {"flink", {"--version", "--kill", "--num-executors", "3", "--token", "t"}, "SUBMIT"},

      {"ray", {"--engine", "ray"}, "SUBMIT"},
      {"ray", {"--list"}, "LIST", "", 10},
      {"ray", {"--list", "5"}, "LIST", "", 5},
      {"ray", {"--list", "-3"}, "LIST", "", -3},
      {"ray", {"--list=5"}, "LIST", "", 10},
      {"ray", {"--kill", "a, b,,c", "--list", "3"}, "LIST", "a, b,,c", 3},
      {"ray", {"--detail", "x", "--status", "y"}, "STATUS", "y"},
      {"ray", {"--status"}, "SUBMIT"},
      {"ray", {"--status", "--kill"}, "STATUS", "--kill"},
      {"ray", {"--detail-workspace=x"}, "DETAIL-WORKSPACE"},
      {"ray", {"--restart", "r1", "--suspend", "r2"}, "SUBMIT"},
      {"ray", {"--list", "five"}, "", "", 0, "Unknown option: five"},
      {"ray", {"--detail-workspace", "now"}, "", "", 0, "Unknown option: now"},

      {"velk", {"--list"}, "LIST", "", 10},
      {"velk", {"--list", "3"}, "LIST", "", 3},
      {"velk", {"--list", "0"}, "LIST", "", 0},
      {"velk", {"--list=5"}, "LIST", "", 10},  // a no-value option drops its "=" value
      {"velk", {"--delete", "a,b"}, "KILL", "a,b"},
      {"velk", {"--delete", "v-1", "--list", "2"}, "LIST", "v-1", 2},
      {"velk", {"--list", "--delete", "v-2"}, "KILL", "v-2", 10},
      {"velk", {"--delete"}, "SUBMIT"},  // missing last value: no effect
      // Options the volume engine does not act on pass with their values.
      {"velk",
       {"--engine", "velk", "--status", "v-1", "--detail-workspace", "--kill", "k"},
       "SUBMIT"},
      {"velk", {"--list", "--to-s3"}, "", "", 0, "Unknown option: --to-s3"},

      {"sync", {}, "SUBMIT"},
      {"sync", {"--list", "0"}, "LIST", "", 0},
      {"sync", {"--list", "-4"}, "LIST", "", -4},
      {"sync", {"--engine", "sync", "--kill", "x", "--detail", "y", "--status", "z"}, "SUBMIT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine + " " + platform::GoText(c.args));
    const ScannerOf* scanner = nullptr;
    for (const auto& s : kScanners) {
      if (s.engine == c.engine) scanner = &s;
    }
    ASSERT_NE(scanner, nullptr);
    EngineScan got = scanner->scan(c.args);
    EXPECT_EQ(got.error, c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.target, c.target);
    EXPECT_EQ(got.max_results, c.max_results);
    EXPECT_EQ(got.fields, scanner->untouched);
  }
}

const ScannerOf& scannerNamed(const std::string& engine) {
  for (const auto& s : kScanners) {
    if (s.engine == engine) return s;
  }
  ADD_FAILURE() << "no engine " << engine;
  return kScanners[0];
}

std::string slipOf(std::string_view typed, std::string_view meant) {
  return "unknown option " + std::string(typed) + " (did you mean " + std::string(meant) + "?)";
}

// A typing slip of any option, whichever engine acts on it, is refused by every engine with
// the nearest option (the engine's own on a tie); a word further off, or a short option's
// neighbour, is what it always was: skipped by Spark, refused by the others.
TEST(EngineScanner, NearMissesOfAnyOptionAreRefused) {
  struct Case {
    std::string engine;
    std::vector<std::string> args;
    std::string error;  // empty: the scan goes through
  } cases[] = {
      {"spark", {"--list", "--name-match", "stream-*"}, slipOf("--name-match", "--name-matches")},
      {"spark", {"--executor-memmory", "4g"}, slipOf("--executor-memmory", "--executor-memory")},
      {"spark", {"--py-file", "deps.zip"}, slipOf("--py-file", "--py-files")},
      {"spark", {"--jar", "x.jar"}, slipOf("--jar", "--jars")},
      {"spark", {"--cof", "spark.a=b"}, slipOf("--cof", "--conf")},
      {"spark", {"--cof=spark.a=b"}, slipOf("--cof", "--conf")},
      {"spark", {"--timout", "5s"}, slipOf("--timout", "--timeout")},
      {"spark", {"--profil", "prod"}, slipOf("--profil", "--profile")},
      {"spark", {"--nme=", "n"}, slipOf("--nme", "--name")},
      {"spark", {"-token=S3cr3t"}, slipOf("-token", "--token")},  // its value is not echoed
      {"flink", {"--job-core", "2"}, slipOf("--job-core", "--job-cores")},
      {"flink", {"--py-file", "deps.zip"}, slipOf("--py-file", "--py-files")},
      {"ray", {"--head-core", "2"}, slipOf("--head-core", "--head-cores")},
      {"ray", {"--list", "--sate", "running"}, slipOf("--sate", "--state")},
      {"velk", {"--to-zo9"}, slipOf("--to-zo9", "--to-zo7")},
      {"sync", {"--storage-siz", "1"}, slipOf("--storage-siz", "--storage-size")},
      // Two options as near: the engine's own, else the first row.
      {"spark", {"--dtail", "j"}, slipOf("--dtail", "--tail")},
      {"flink", {"--dtail", "j"}, slipOf("--dtail", "--detail")},
      {"flink", {"--heb-cores", "2"}, slipOf("--heb-cores", "--job-cores")},
      {"ray", {"--heb-cores", "2"}, slipOf("--heb-cores", "--head-cores")},
      // Not slips: another engine's option typed exactly, a word three edits off, the
      // neighbour of an option of fewer than four letters, an inline option with no value.
      {"spark", {"--job-cores", "2", "--verbose", "--name-mtch", "-x", "--ye", "--name="}, ""},
      {"flink", {"--executor-memory", "4g", "--worker-gpus", "1"}, ""},
      {"flink", {"--name-mtch", "x"}, "Unknown option: --name-mtch"},
      {"ray", {"-x"}, "Unknown option: -x"},
      {"ray", {"--ye"}, "Unknown option: --ye"},
      {"sync", {"--name="}, "Unknown option: --name="},
      // Only an argument typed as an option is judged, never one inside another word.
      {"spark", {"-Dx--nme=1", "x--cof=a"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine + " " + platform::GoText(c.args));
    EXPECT_EQ(scannerNamed(c.engine).scan(c.args).error, c.error);
  }
}

// With a bulk cancel on the line, no word goes unread: each could have been a filter.
TEST(EngineScanner, BulkCancelReadsEveryArgument) {
  const std::string kRefused = "--kill-matching acts only on a command line it reads whole: ";
  struct Case {
    std::string engine;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"spark",
       {"--list", "--kill-matching", "--yes", "--state", "running", "--verbose"},
       kRefused + "unknown argument --verbose"},
      {"spark",
       {"stray", "--list", "--kill-matching", "--state", "running"},
       kRefused + "unknown argument stray"},
      {"spark",
       {"--list", "x--name-matches=a", "--kill-matching", "--state", "running"},
       kRefused + "unknown argument x--name-matches=a"},
      // What follows a resource would be the application's, never the filters.
      {"spark",
       {"--list", "--kill-matching", "--yes", "--state", "running", "app.py", "--name-matches",
        "x"},
       kRefused + "unknown argument app.py"},
      {"spark",
       {"--list", "--kill-matching", "--yes", "--state", "running", "--name-matches"},
       kRefused + "--name-matches without its value"},
      {"flink",
       {"--list", "--kill-matching", "--state", "running", "--submitted-after"},
       kRefused + "--submitted-after without its value"},
      {"spark",
       {"--list", "--kill-matching", "--yes", "--name-match", "s-*"},
       slipOf("--name-match", "--name-matches")},
      {"ray", {"--list", "--kill-matching", "--verbose"}, "Unknown option: --verbose"},
      // Without it, Spark skips what it does not know, as it always has.
      {"spark", {"--list", "--state", "running", "--verbose", "--name-matches"}, ""},
      {"spark", {"app.py", "--kill-matching", "--verbose"}, ""},
      {"spark", {"--list", "--kill-matching", "--yes", "--state", "running"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine + " " + platform::GoText(c.args));
    EXPECT_EQ(scannerNamed(c.engine).scan(c.args).error, c.error);
  }
}

}  // namespace
