#include "ray/ray_client.h"

#include "cli/engine_row.h"
#include "datas/engines.h"
#include "datas/ray.h"
#include "ray/ray_submit.h"

namespace ray {
std::string_view RayHelp() {
  // The adjacent literals join into one string with static storage, so the returned view stays
  // valid for the whole run.
  static constexpr std::string_view text =
      "--engine string\n\tSelect compute engine (ray, spark, flink)\n"
      "--name string\n\tA name for your application\n"
      "--conf string\n\tArbitrary ray configuration property\n"
      "--head-cores int\n\tNumber of cores used by the head\n"
      "--head-memory string\n\tMemory for head (e.g. 2g)\n"
      "--worker-cores int\n\tNumber of cores per worker\n"
      "--worker-memory string\n\tMemory per worker (e.g. 2g)\n"
      "--worker-gpus int\n\tNumber of gpus per worker\n"
      "--entrypoint-cmd string\n\tEntrypoint command\n"
      "--entrypoint-resource string\n\tEntrypoint resource\n"
      "--runtime-env string\n\tRuntime environment\n"
      "--kill string\n\tKill the driver specified\n"
      "--list int\n\tList job\n"
      "--version\n\tShow the latest version of the client\n"
      "--status string\n\tCheck the status of the driver\n"
      "--detail string\n\tPrint more details\n"
      "--detail-workspace\n\tPrint more details of workspace\n"
      "-help \n\tShow help\n";
  return text;
}

// Ray's row of the engine table.
extern constinit const cli::Engine kRow{
    .id = datas::EngineId::kRay,
    .name = datas::FactsOf(datas::JobEngine::kRay).name,
    .spellings = {"ray"},
    .any_case = true,
    .make = cli::MakeClient<CumulaneRayClient>,
    .help = RayHelp,
    .options = OptionNames,
    .title = datas::FactsOf(datas::JobEngine::kRay).title,
    .manages = "job runs",
    .list_key = "JobRuns",
    .json = {{{"Ray run", "", cli::RecordKeys<datas::GetRayJobRunRspData>},
              {"Ray submission", "", cli::RecordKeys<datas::SubmitRayJobRspData>}}},
    .list_entry = {"Ray list entry", "", cli::RecordKeys<datas::GetRayJobRunRspData>},
};

}  // namespace ray

// The header declares both instantiations extern, so dropping either line here can leave code that
// uses the client without definitions to link against.
template class cli::EngineClient<ray::RaySubmit>;
template class cli::JobEngineClient<ray::RayRuns>;
