// The engines as the client and the local service both know them: every engine's id, and one
// row per job-run engine with its value, its service actions and what its run page shows of
// its log.
// The rows are checked against the engine enum when they compile, so a missing or misplaced
// row is a build error rather than a lookup past the end of a table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace datas {

// Every engine, in the order of the usage text; kCount sizes every table indexed by engine.
enum class EngineId : std::uint8_t { kRay, kSpark, kVelk, kSync, kFlink, kCount };
inline constexpr std::size_t kEngineCount = static_cast<std::size_t>(EngineId::kCount);

// The engines whose actions start, get, cancel and list runs; kCount ends the list.
enum class JobEngine : std::size_t { kSpark, kFlink, kRay, kCount };

inline constexpr std::size_t kJobEngineCount = static_cast<std::size_t>(JobEngine::kCount);

// The service actions on one engine's runs.
struct RunActionNames {
  std::string_view start;
  std::string_view get;
  std::string_view cancel;
  std::string_view list;
};

struct JobEngineFacts {
  JobEngine engine;
  // The engine value: the connection's engine, a cancel's JobType, the run page's engine.
  std::string_view name;
  // How its texts name the engine ("a Spark run").
  std::string_view title;
  RunActionNames actions;
  // The signed GET that pages through a run's log, and what a run's id is followed by to name
  // the process whose log it is; empty: the service offers no log of its runs.
  std::string_view log_action = {};
  std::string_view log_pod_suffix = {};
  std::string_view log_source;  // who writes the run's log, as its lines name it
  std::string_view log_title;   // the heading of the log on the run page
  // Where a run's log address points within its page; empty: the run has no log address.
  std::string_view log_anchor = {};
  // The actions an engine may add to the four (empty: it has none): restarting and suspending
  // a run, and the signed GET of the client's latest version.
  std::string_view restart_action = {};
  std::string_view suspend_action = {};
  std::string_view version_action = {};
};

namespace engines_detail {
// The rows in enum order, one per engine: anything else does not compile.
template <std::size_t N>
consteval std::array<JobEngineFacts, N> checked(const JobEngineFacts (&rows)[N]) {
  static_assert(N == kJobEngineCount, "one row per job engine");
  std::array<JobEngineFacts, N> table{};
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].engine != static_cast<JobEngine>(i) || rows[i].name.empty()) {
      throw "job engine rows must follow the enum's order";
    }
    table[i] = rows[i];
  }
  return table;
}
}  // namespace engines_detail

inline constexpr std::array<JobEngineFacts, kJobEngineCount> kJobEngines = engines_detail::checked({
    {.engine = JobEngine::kSpark,
     .name = "spark",
     .title = "Spark",
     .actions = {"StartJobRun", "GetJobRun", "CancelJobRun", "ListJobRuns"},
     .log_action = "GetSparkLog",
     .log_pod_suffix = "-driver",
     .log_source = "driver",
     .log_title = "Driver log",
     .version_action = "GetClientVersion"},
    {.engine = JobEngine::kFlink,
     .name = "flink",
     .title = "Flink",
     .actions = {"StartFlinkJobRun", "GetFlinkJobRun", "CancelFlinkJobRun", "ListFlinkJobRuns"},
     .log_source = "jobmanager",
     .log_title = "Log",
     .log_anchor = "#log",
     .restart_action = "RestartFlinkJobRun",
     .suspend_action = "SuspendFlinkJobRun"},
    {.engine = JobEngine::kRay,
     .name = "ray",
     .title = "Ray",
     .actions = {"StartRayJobRun", "GetRayJobRun", "CancelRayJobRun", "ListRayJobRuns"},
     .log_source = "head",
     .log_title = "Log",
     .log_anchor = "#log"},
});

constexpr const JobEngineFacts& FactsOf(JobEngine engine) {
  return kJobEngines[static_cast<std::size_t>(engine)];
}

namespace engines_detail {
// "Spark, Flink or Ray": the titles of the job engines, the last joined by "or".
consteval std::size_t titlesLength() {
  std::size_t n = 0;
  for (std::size_t i = 0; i < kJobEngineCount; ++i) {
    n += kJobEngines[i].title.size();
    if (i + 1 < kJobEngineCount) n += i + 2 == kJobEngineCount ? 4 : 2;
  }
  return n;
}
consteval std::array<char, titlesLength()> joinedTitles() {
  std::array<char, titlesLength()> out{};
  std::size_t at = 0;
  auto put = [&](std::string_view text) {
    for (char c : text) out[at++] = c;
  };
  for (std::size_t i = 0; i < kJobEngineCount; ++i) {
    put(kJobEngines[i].title);
    if (i + 1 < kJobEngineCount) put(i + 2 == kJobEngineCount ? " or " : ", ");
  }
  return out;
}
inline constexpr auto kJoinedTitles = joinedTitles();
}  // namespace engines_detail

// The job engines as a text names them all: "Spark, Flink or Ray".
inline constexpr std::string_view kJobEngineTitles{engines_detail::kJoinedTitles.data(),
                                                   engines_detail::kJoinedTitles.size()};

}  // namespace datas
