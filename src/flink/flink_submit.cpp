/*
 * Turns Flink options into a submission or into another action, then checks the submission. Handle
 * is called for one option at a time and finds its row in a single table, whose setter writes to
 * the deployment or changes the action and its target. Valid belongs after the last option, since
 * it judges the finished values. The list of option names is drawn from the same table, so the two
 * stay in step.
 */
#include "flink/flink_submit.h"

#include "cli/option_table.h"
#include "cli/validate.h"
#include "platform/strings.h"

namespace flink {
namespace {

using Data = datas::FlinkDeploymentData;
// A pointer to a member, not to an object. A row follows it and then its second pointer, so --name
// lands in FlinkSubmitData.Name of whichever FlinkSubmit is being filled.
constexpr auto kData = &FlinkSubmit::FlinkSubmitData;

using datas::Opt;

// The setter sets the form of the value: the three counts must be integers, while --dependencies
// and --main-args take comma-separated lists, so "file1.jar,file2.jar" gives two entries. The
// later rows choose an action instead of filling the deployment.
const cli::OptionRow<FlinkSubmit> kOptions[] = {
    {Opt::kName, cli::Text(kData, &Data::Name)},
    {Opt::kImage, cli::Text(kData, &Data::Image)},
    {Opt::kUpgradeMode, cli::Text(kData, &Data::UpgradeMode)},
    {Opt::kJobCores, cli::StrictInt(cli::MustInt, kData, &Data::JobCores)},
    {Opt::kJobMemory, cli::Text(kData, &Data::JobMemory)},
    {Opt::kTaskCores, cli::StrictInt(cli::MustInt, kData, &Data::TaskCores)},
    {Opt::kTaskMemory, cli::Text(kData, &Data::TaskMemory)},
    {Opt::kNumTasks, cli::StrictInt(cli::MustInt, kData, &Data::NumTasks)},
    {Opt::kConf, cli::AppendConf(kData, &Data::FlinkConf)},
    {Opt::kDependencies, cli::CommaList(kData, &Data::Dependencies)},
    {Opt::kEntryClass, cli::Text(kData, &Data::EntryClass)},
    {Opt::kJarUri, cli::Text(kData, &Data::JarUri)},
    {Opt::kMainArgs, cli::CommaList(kData, &Data::MainArgs)},
    {Opt::kInitialSavePointPath, cli::Text(kData, &Data::InitialSavepointPath)},
    {Opt::kKill, cli::ActionWithTarget()},
    {Opt::kStatus, cli::ActionWithTarget()},
    {Opt::kDetail, cli::ActionWithTarget()},
    {Opt::kRestart, cli::ActionWithTarget()},
    {Opt::kSuspend, cli::ActionWithTarget()},
    {Opt::kList, cli::ListWithCount()},
    {Opt::kDetailWorkspace, cli::ActionOnly()},
};

// The memory size as the service expects it, once it has passed its check.
cli::Step lowercase(std::string& memory) {
  // The step runs after this function has returned, so it holds a reference to the caller's
  // string, which must outlive it. "2G" becomes "2g" in place.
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
  // Other actions carry no deployment, so a --kill would otherwise be refused for its missing core
  // count.
  if (Action != "SUBMIT") return {};
  // A reference, not a copy: the lower-cased sizes have to reach the data that is later sent.
  Data& data = FlinkSubmitData;
  return cli::RunSteps({
      [&] { return cli::RequireCount(data.JobCores, Opt::kJobCores); },
      [&] { return cli::RequireGigabytes(data.JobMemory, Opt::kJobMemory); },
      lowercase(data.JobMemory),
      [&] { return cli::RequireCount(data.TaskCores, Opt::kTaskCores); },
      [&] { return cli::RequireGigabytes(data.TaskMemory, Opt::kTaskMemory); },
      lowercase(data.TaskMemory),
      [&] { return cli::RequireCount(data.NumTasks, Opt::kNumTasks); },
  });
}

std::vector<std::string_view> OptionNames() {
  return cli::OptionNames<FlinkSubmit>(kOptions, FlinkSubmit::kEngine);
}

}  // namespace flink
