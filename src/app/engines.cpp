#include "app/engines.h"

#include "datas/engines.h"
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

template <class C>
std::unique_ptr<cli::BaseEngineClient> makeClient() {
  return std::make_unique<C>();
}

const Engine kEngines[] = {
    {datas::FactsOf(datas::JobEngine::kRay).name,
     {"ray", "Ray", "RAY"},
     false,
     false,
     makeClient<ray::CumulaneRayClient>,
     ray::RayHelp,
     ray::OptionNames,
     ray::RaySubmit::noValueOpts},
    {datas::FactsOf(datas::JobEngine::kSpark).name,
     {},
     false,
     true,
     makeClient<spark::CumulaneSparkClient>,
     spark::SparkHelp,
     spark::OptionNames,
     spark::SparkSubmit::noValueOpts},
    {"velk",
     {"velk"},
     false,
     false,
     makeClient<juicefs::CumulaneJuiceFsClient>,
     juicefs::VelkHelp,
     juicefs::OptionNames,
     juicefs::JuiceFsSubmit::noValueOpts},
    {"sync",
     {"sync"},
     true,
     false,
     makeClient<juicefs_sync::CumulaneJuiceFsSyncJobClient>,
     juicefs_sync::SyncHelp,
     juicefs_sync::OptionNames,
     juicefs_sync::SyncJobSubmit::noValueOpts},
    {datas::FactsOf(datas::JobEngine::kFlink).name,
     {"flink", "Flink", "FLINK"},
     false,
     false,
     makeClient<flink::CumulaneFlinkClient>,
     flink::FlinkHelp,
     flink::OptionNames,
     flink::FlinkSubmit::noValueOpts},
};

}  // namespace

std::span<const Engine> Engines() { return kEngines; }

const Engine& EngineFor(std::string_view value) {
  const Engine* fallback = nullptr;
  for (const Engine& engine : kEngines) {
    if (engine.is_default) fallback = &engine;
    if (!engine.is_default && engine.name == value) return engine;
  }
  return *fallback;
}

const Engine* EngineNamedBy(std::string_view spelling) {
  for (const Engine& engine : kEngines) {
    for (std::string_view accepted : engine.spellings) {
      if (accepted.empty()) continue;
      if (engine.any_case ? platform::EqualFold(accepted, spelling) : accepted == spelling) {
        return &engine;
      }
    }
  }
  return nullptr;
}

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

std::optional<std::string_view> EngineValueNamedBy(std::string_view spelling) {
  if (const Engine* engine = EngineNamedBy(spelling)) return engine->name;
  return std::nullopt;
}

}  // namespace app
