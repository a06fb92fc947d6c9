/*
 * Turns command-line options into a Ray submission and checks it before it is used. Handle looks
 * each option up in one table, whose rows say which field of RaySubmitData takes the value or that
 * the option selects an action. Valid then checks the filled fields and rewrites the two memory
 * sizes in place. OptionNames reads the same table, so a new row reaches both the parsing and the
 * list of names.
 */
#include "ray/ray_submit.h"

#include "cli/option_table.h"
#include "cli/validate.h"
#include "platform/strings.h"

namespace ray {
namespace {

using Data = datas::RaySubmitData;
using cli::OptionRow;

using datas::Opt;

// Rows built with ActionWithTarget, ListWithCount or ActionOnly name no submission field. The
// value of kVelkId lands in the field JuiceFs.
const OptionRow<RaySubmit> kOptions[] = {
    {Opt::kName, cli::Text(&RaySubmit::RaySubmitData, &Data::Name)},
    {Opt::kConf, cli::AppendConf(&RaySubmit::RaySubmitData, &Data::Conf)},
    {Opt::kHeadCores, cli::StrictInt(cli::MustInt, &RaySubmit::RaySubmitData, &Data::RayHeadCores)},
    {Opt::kHeadMemory, cli::Text(&RaySubmit::RaySubmitData, &Data::RayHeadMemory)},
    {Opt::kWorkerCores,
     cli::StrictInt(cli::MustInt, &RaySubmit::RaySubmitData, &Data::RayWorkerCores)},
    {Opt::kWorkerMemory, cli::Text(&RaySubmit::RaySubmitData, &Data::RayWorkerMemory)},
    {Opt::kNumWorkers,
     cli::StrictInt(cli::MustInt, &RaySubmit::RaySubmitData, &Data::RayWorkerNum)},
    {Opt::kWorkerGpus,
     cli::StrictInt(cli::MustInt, &RaySubmit::RaySubmitData, &Data::RayWorkerGpus)},
    {Opt::kEntrypointCmd, cli::Text(&RaySubmit::RaySubmitData, &Data::EntrypointCmd)},
    {Opt::kEntrypointResource, cli::Text(&RaySubmit::RaySubmitData, &Data::EntrypointResource)},
    {Opt::kRuntimeEnv, cli::Text(&RaySubmit::RaySubmitData, &Data::RuntimeEnv)},
    {Opt::kImage, cli::Text(&RaySubmit::RaySubmitData, &Data::Image)},
    {Opt::kVelkId, cli::Text(&RaySubmit::RaySubmitData, &Data::JuiceFs)},
    {Opt::kMountPath, cli::Text(&RaySubmit::RaySubmitData, &Data::MountPath)},
    {Opt::kHighPriority, cli::Flag(&RaySubmit::RaySubmitData, &Data::HighPriority)},
    {Opt::kKill, cli::ActionWithTarget()},
    {Opt::kDetail, cli::ActionWithTarget()},
    {Opt::kStatus, cli::ActionWithTarget()},
    {Opt::kList, cli::ListWithCount()},
    {Opt::kDetailWorkspace, cli::ActionOnly()},
};

// A memory the checks accepted, in the service's form: 2g and 2G both become 2Gi.
void toGibibytes(std::string& memory) { memory = platform::ToUpper(memory) + "i"; }

}  // namespace

platform::Status RaySubmit::Handle(std::string_view option, std::string_view value) {
  return cli::Apply<RaySubmit>(kOptions, cli::LogUnknown(), *this, option, value);
}

// Other actions pass unchecked and leave the data as it was.
platform::Status RaySubmit::Valid() {
  if (Action != "SUBMIT") return {};
  auto& data = RaySubmitData;
  return cli::RunSteps({
      [&] { return cli::RequireCount(data.RayHeadCores, Opt::kHeadCores); },
      [&] { return cli::RequireGigabytes(data.RayHeadMemory, Opt::kHeadMemory); },
      [&]() -> platform::Status {
        // Must stay behind the check of the same field, which expects the form the user typed. The
        // change is made in place: "2g" becomes "2G" and then "2Gi", so a second call of Valid
        // would start from "2Gi".
        toGibibytes(data.RayHeadMemory);
        return {};
      },
      [&] { return cli::RequireCount(data.RayWorkerCores, Opt::kWorkerCores); },
      [&] { return cli::RequireGigabytes(data.RayWorkerMemory, Opt::kWorkerMemory); },
      [&]() -> platform::Status {
        toGibibytes(data.RayWorkerMemory);
        return {};
      },
      [&] { return cli::RequireCount(data.RayWorkerNum, Opt::kNumWorkers); },
      [&]() -> platform::Status {
        // The mount path is optional: an empty one passes, "/data" passes and "data" is refused.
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
