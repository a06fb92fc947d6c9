/*
 * Holds the constant table that ties each engine id to its client factory, help text, options and
 * JSON record keys, and the lookups that read it. Rows stand at the index of their id, so an id
 * can be used directly as a position, and compile-time checks stop the build when a row or the
 * manual's order is out of step. One lookup takes the connection's engine value and falls back to
 * the default engine; another takes an "--engine" spelling and can find nothing. The pointers and
 * references handed out point into the static table, so they stay valid for the whole run and
 * callers do not free them.
 */
#include "app/engines.h"

#include "datas/engines.h"
#include "datas/flink.h"
#include "datas/ray.h"
#include "datas/spark.h"
#include "datas/sync_jobs.h"
#include "datas/volumes.h"
#include "flink/flink_client.h"
#include "flink/flink_submit.h"
#include "juicefs-sync/client.h"
#include "juicefs-sync/submit.h"
#include "juicefs/client.h"
#include "juicefs/submit.h"
#include "platform/strings.h"
#include "ray/ray_client.h"
#include "ray/ray_submit.h"
#include "spark/help.h"
#include "spark/parse.h"
#include "spark/spark_client.h"

namespace app {
namespace {

// Gives every client type the same plain function signature, so the table can store its address as
// a constant.
template <class C>
std::unique_ptr<cli::BaseEngineClient> makeClient() {
  return std::make_unique<C>();
}

using enum datas::EngineId;

// One row per engine, at the place of its id.
constexpr std::array<Engine, datas::kEngineCount> kEngines{{
    {kRay,
     datas::FactsOf(datas::JobEngine::kRay).name,
     {"ray", "Ray", "RAY"},
     false,
     false,
     makeClient<ray::CumulaneRayClient>,
     ray::RayHelp,
     ray::OptionNames,
     "Ray",
     "job runs",
     "",
     "JobRuns",
     {{{"Ray run", "", RecordKeys<datas::GetRayJobRunRspData>},
       {"Ray submission", "", RecordKeys<datas::SubmitRayJobRspData>}}},
     {"Ray list entry", "", RecordKeys<datas::GetRayJobRunRspData>}},
    {kSpark,
     datas::FactsOf(datas::JobEngine::kSpark).name,
     {},
     false,
     true,
     makeClient<spark::CumulaneSparkClient>,
     spark::SparkHelp,
     spark::OptionNames,
     "Spark",
     "job runs",
     "",
     "JobRuns",
     {{{"Spark run", "(--status, --detail, submission, --wait)",
        RecordKeys<datas::GetJobRunResponseBodyJobRun>}}},
     {"Spark list entry", "(note the spelling of jobRunId)",
      RecordKeys<datas::ListJobRunResponseBodyJobRun>}},
    {kVelk,
     "velk",
     {"velk"},
     false,
     false,
     makeClient<juicefs::CumulaneJuiceFsClient>,
     juicefs::VelkHelp,
     juicefs::OptionNames,
     "",
     "shared JuiceFS volumes",
     "a volume",
     "JuiceFss",
     {},
     {"Volume list entry", "(velk)", RecordKeys<datas::GetJuiceFsRspData>}},
    {kSync,
     "sync",
     {"sync"},
     true,
     false,
     makeClient<juicefs_sync::CumulaneJuiceFsSyncJobClient>,
     juicefs_sync::SyncHelp,
     juicefs_sync::OptionNames,
     "",
     "sync jobs between a volume and object storage",
     "a sync job",
     "Jobs",
     {},
     {"Sync job list entry", "", RecordKeys<datas::JuiceFsSyncJobRspData>}},
    {kFlink,
     datas::FactsOf(datas::JobEngine::kFlink).name,
     {"flink", "Flink", "FLINK"},
     false,
     false,
     makeClient<flink::CumulaneFlinkClient>,
     flink::FlinkHelp,
     flink::OptionNames,
     "Flink",
     "job runs",
     "",
     "JobRuns",
     {{{"Flink run", "", RecordKeys<datas::GetFlinkJobRunRspData>},
       {"Flink submission", "", RecordKeys<datas::SubmitFlinkJobRspData>}}},
     {"Flink list entry", "", RecordKeys<datas::GetFlinkJobRunRspData>}},
}};

// A row left out is value-initialised: the first engine's id and no name. (Its function
// pointers cannot be looked at here: a sanitizer build does not take their comparison as a
// constant; the engine tests make a client of every row.)
constexpr bool everyRowInPlace() {
  int defaults = 0;
  for (std::size_t i = 0; i < kEngines.size(); ++i) {
    const Engine& engine = kEngines[i];
    // The position test finds a swapped or missing row. The name test is needed as well, because a
    // missing row has the first engine's id and would pass at index 0.
    if (static_cast<std::size_t>(engine.id) != i || engine.name.empty()) return false;
    defaults += engine.is_default ? 1 : 0;
  }
  // Exactly one default is required: EngineFor dereferences the default it finds, and with two the
  // later one would silently win.
  return defaults == 1;
}
static_assert(everyRowInPlace(), "every engine has its row, at the place of its id");

// The order in which the manual presents the engines: the default first, then the other job
// engines, then the rest.
constexpr std::array<datas::EngineId, datas::kEngineCount> kManualOrder{kSpark, kFlink, kRay, kVelk,
                                                                        kSync};
// The array's size fixes the number of entries but not that they differ. Listing kRay twice and
// leaving out kSync would give counts of 2 and 0, and the build stops.
constexpr bool eachEngineOnce() {
  std::array<int, datas::kEngineCount> seen{};
  for (datas::EngineId engine : kManualOrder) ++seen[static_cast<std::size_t>(engine)];
  for (int count : seen) {
    if (count != 1) return false;
  }
  return true;
}
static_assert(eachEngineOnce(), "the manual presents every engine once");

}  // namespace

// A view of the table itself, in id order; nothing is copied.
std::span<const Engine> Engines() { return kEngines; }

std::vector<const Engine*> EnginesInManualOrder() {
  std::vector<const Engine*> engines;
  // An id is used as an index here, which is right only because everyRowInPlace has proved the
  // rows' positions.
  for (datas::EngineId id : kManualOrder)
    engines.push_back(&kEngines[static_cast<std::size_t>(id)]);
  return engines;
}

// The result depends on the engine: the same option row may take a value for one engine and none
// for another.
std::vector<std::string_view> NoValueOptions(const Engine& engine) {
  std::vector<std::string_view> names;
  for (const datas::OptionSpec& option : datas::Options()) {
    if (datas::TakesNoValue(option, engine.id)) names.push_back(option.name);
  }
  return names;
}

// The comparison is exact, including letter case. An unknown or misspelled value gives the default
// engine and no error, so a caller that must reject it has to check first.
const Engine& EngineFor(std::string_view value) {
  const Engine* fallback = nullptr;
  for (const Engine& engine : kEngines) {
    if (engine.is_default) fallback = &engine;
    // The default row is only remembered, not compared: its own name matches no other row and
    // reaches it through the fallback.
    if (!engine.is_default && engine.name == value) return engine;
  }
  return *fallback;
}

// Looks at the spellings, not at the engine's name. The Spark row has none, so "spark" gives a
// null pointer here although EngineFor accepts it.
const Engine* EngineNamedBy(std::string_view spelling) {
  for (const Engine& engine : kEngines) {
    for (std::string_view accepted : engine.spellings) {
      // Rows with fewer than three spellings are padded with empty ones; without this skip, an
      // empty "--engine" value would match such a row.
      if (accepted.empty()) continue;
      // Letter case is ignored only where the row says so: "SYNC" names the sync engine, but
      // "VELK" names nothing.
      if (engine.any_case ? platform::EqualFold(accepted, spelling) : accepted == spelling) {
        return &engine;
      }
    }
  }
  return nullptr;
}

// Blocks follow the table's order, not the manual's, so moving a row also changes this text.
std::string UsageText() {
  std::string text = "Use \"-h, -help\" for more information about a given command\n";
  for (const Engine& engine : kEngines) {
    text += "Usage: ";
    text += engine.name;
    text += " engine\nOptions:\n";
    text += engine.help();
    text += '\n';
  }
  return text;
}

// Turns an accepted spelling into the engine value that EngineFor compares, so "FLINK" gives the
// name in the Flink row. An unknown spelling gives no value instead of the default.
std::optional<std::string_view> EngineValueNamedBy(std::string_view spelling) {
  if (const Engine* engine = EngineNamedBy(spelling)) return engine->name;
  return std::nullopt;
}

}  // namespace app
