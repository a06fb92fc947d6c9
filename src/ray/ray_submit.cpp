#include "ray/ray_submit.h"

#include "cli/option_table.h"
#include "cli/validate.h"
#include "platform/strings.h"

namespace ray {
namespace {

using Data = datas::RaySubmitData;
using cli::OptionRow;

const OptionRow<RaySubmit> kOptions[] = {
    {"--name", cli::Text(&RaySubmit::RaySubmitData, &Data::Name)},
    {"--conf", cli::AppendConf(&RaySubmit::RaySubmitData, &Data::Conf)},
    {"--head-cores", cli::StrictInt(cli::MustInt, &RaySubmit::RaySubmitData, &Data::RayHeadCores)},
    {"--head-memory", cli::Text(&RaySubmit::RaySubmitData, &Data::RayHeadMemory)},
    {"--worker-cores",
     cli::StrictInt(cli::MustInt, &RaySubmit::RaySubmitData, &Data::RayWorkerCores)},
    {"--worker-memory", cli::Text(&RaySubmit::RaySubmitData, &Data::RayWorkerMemory)},
    {"--num-workers", cli::StrictInt(cli::MustInt, &RaySubmit::RaySubmitData, &Data::RayWorkerNum)},
    {"--worker-gpus",
     cli::StrictInt(cli::MustInt, &RaySubmit::RaySubmitData, &Data::RayWorkerGpus)},
    {"--entrypoint-cmd", cli::Text(&RaySubmit::RaySubmitData, &Data::EntrypointCmd)},
    {"--entrypoint-resource", cli::Text(&RaySubmit::RaySubmitData, &Data::EntrypointResource)},
    {"--runtime-env", cli::Text(&RaySubmit::RaySubmitData, &Data::RuntimeEnv)},
    {"--image", cli::Text(&RaySubmit::RaySubmitData, &Data::Image)},
    {"--velk-id", cli::Text(&RaySubmit::RaySubmitData, &Data::JuiceFs)},
    {"--mount-path", cli::Text(&RaySubmit::RaySubmitData, &Data::MountPath)},
    {"--high-priority", cli::Flag(&RaySubmit::RaySubmitData, &Data::HighPriority)},
    {"--kill", cli::ActionWithTarget()},
    {"--detail", cli::ActionWithTarget()},
    {"--status", cli::ActionWithTarget()},
    {"--list", cli::ListWithCount()},
    {"--detail-workspace", cli::ActionOnly()},
};

// A memory the checks accepted, in the service's form: 2g and 2G both become 2Gi.
void toGibibytes(std::string& memory) { memory = platform::ToUpper(memory) + "i"; }

}  // namespace

platform::Status RaySubmit::Handle(std::string_view option, std::string_view value) {
  return cli::Apply<RaySubmit>(kOptions, cli::LogUnknown(), *this, option, value);
}

platform::Status RaySubmit::Valid() {
  if (Action != "SUBMIT") return {};
  auto& data = RaySubmitData;
  return cli::RunSteps({
      [&] { return cli::RequireCount(data.RayHeadCores, "--head-cores"); },
      [&] { return cli::RequireGigabytes(data.RayHeadMemory, "--head-memory"); },
      [&]() -> platform::Status {
        toGibibytes(data.RayHeadMemory);
        return {};
      },
      [&] { return cli::RequireCount(data.RayWorkerCores, "--worker-cores"); },
      [&] { return cli::RequireGigabytes(data.RayWorkerMemory, "--worker-memory"); },
      [&]() -> platform::Status {
        toGibibytes(data.RayWorkerMemory);
        return {};
      },
      [&] { return cli::RequireCount(data.RayWorkerNum, "--num-workers"); },
      [&]() -> platform::Status {
        if (!data.MountPath.empty() && !data.MountPath.starts_with('/')) {
          return platform::Fail("invalid value for option: --mount-path, must be a path");
        }
        return {};
      },
  });
}

std::vector<std::string_view> OptionNames() {
  return cli::OptionNames<RaySubmit>(kOptions, RaySubmit::kEngine);
}

}  // namespace ray
