#include "flink/flink_submit.h"

#include "cli/option_table.h"
#include "cli/validate.h"
#include "platform/strings.h"

namespace flink {
namespace {

using Data = datas::FlinkDeploymentData;
constexpr auto kData = &FlinkSubmit::FlinkSubmitData;

const cli::OptionRow<FlinkSubmit> kOptions[] = {
    {"--name", cli::Text(kData, &Data::Name)},
    {"--image", cli::Text(kData, &Data::Image)},
    {"--upgrade-mode", cli::Text(kData, &Data::UpgradeMode)},
    {"--job-cores", cli::StrictInt(cli::MustInt, kData, &Data::JobCores)},
    {"--job-memory", cli::Text(kData, &Data::JobMemory)},
    {"--task-cores", cli::StrictInt(cli::MustInt, kData, &Data::TaskCores)},
    {"--task-memory", cli::Text(kData, &Data::TaskMemory)},
    {"--num-tasks", cli::StrictInt(cli::MustInt, kData, &Data::NumTasks)},
    {"--conf", cli::AppendConf(kData, &Data::FlinkConf)},
    {"--dependencies", cli::CommaList(kData, &Data::Dependencies)},
    {"--entry-class", cli::Text(kData, &Data::EntryClass)},
    {"--jar-uri", cli::Text(kData, &Data::JarUri)},
    {"--main-args", cli::CommaList(kData, &Data::MainArgs)},
    {"--initial-save-point-path", cli::Text(kData, &Data::InitialSavepointPath)},
    {"--kill", cli::ActionWithTarget()},
    {"--status", cli::ActionWithTarget()},
    {"--detail", cli::ActionWithTarget()},
    {"--restart", cli::ActionWithTarget()},
    {"--suspend", cli::ActionWithTarget()},
    {"--list", cli::ListWithCount()},
    {"--detail-workspace", cli::ActionOnly()},
};

// The memory size as the service expects it, once it has passed its check.
cli::Step lowercase(std::string& memory) {
  return [&memory]() -> platform::Status {
    memory = platform::ToLower(memory);
    return {};
  };
}

}  // namespace

platform::Status FlinkSubmit::Handle(std::string_view option, std::string_view value) {
  return cli::Apply<FlinkSubmit>(kOptions, cli::LogUnknown(), *this, option, value);
}

platform::Status FlinkSubmit::Valid() {
  if (Action != "SUBMIT") return {};
  Data& data = FlinkSubmitData;
  return cli::RunSteps({
      [&] { return cli::RequireCount(data.JobCores, "--job-cores"); },
      [&] { return cli::RequireGigabytes(data.JobMemory, "--job-memory"); },
      lowercase(data.JobMemory),
      [&] { return cli::RequireCount(data.TaskCores, "--task-cores"); },
      [&] { return cli::RequireGigabytes(data.TaskMemory, "--task-memory"); },
      lowercase(data.TaskMemory),
      [&] { return cli::RequireCount(data.NumTasks, "--num-tasks"); },
  });
}

std::vector<std::string_view> OptionNames() {
  return cli::OptionNames<FlinkSubmit>(kOptions, FlinkSubmit::kEngine);
}

}  // namespace flink
