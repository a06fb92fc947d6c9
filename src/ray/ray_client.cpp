#include "ray/ray_client.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "cli/job_runs.h"
#include "cli/list.h"
#include "cli/tables.h"
#include "cli/workspace.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/record.h"

namespace ray {
namespace {

namespace console = platform::console;

// Every Ray run is started on this Ray release, whatever the connection file names.
constexpr std::string_view kRayReleaseVersion = "2.30.0";

// The service's copy of the submission, as one line under the attribute table.
void PrintSubmitParameters(const datas::RaySubmitData& data) {
  console::Plain("  提交参数  |  " + platform::ToJson(data) + "\n");
}

}  // namespace

std::string_view RayHelp() {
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

platform::Status CumulaneRayClient::SubmitAndPoll() {
  const auto& connection = *Base.Connection;
  datas::SubmitRayJobRequest request;
  request.WorkspaceId = connection.WorkspaceId;
  request.AccessKeyId = connection.AccessKeyId;
  request.AccessKeySecret = connection.AccessKeySecret;
  request.ReleaseVersion = kRayReleaseVersion;
  request.RaySubmitData = Submit->RaySubmitData;
  utils::CallHooks<datas::SubmitRayJobRsp> hooks;
  hooks.print_body = true;
  auto answer = Base.Client->Call("StartRayJobRun", request, hooks);
  if (!answer) return std::unexpected(answer.error());
  console::Plain("result:  " + platform::GoTextRef(*answer) + "\n");
  const auto& run = answer->Data;
  console::GreenF("作业提交成功, JobRunId: {}", run.JobRunId);
  cli::AttributeTable({{"作业ID", run.JobRunId},
                       {"作业名称", run.Name},
                       {"WorkSpace", run.WorkspaceId},
                       {"WebUi地址", run.WebUI}},
                      /*outer_borders=*/true, /*wrap=*/true);
  PrintSubmitParameters(run.RaySubmitData);
  return {};
}

platform::Status CumulaneRayClient::GetJobRun() {
  console::Plain(fmt::format("Detail JobRunId: 【{}】\n", Submit->TargetJrId));
  auto answer = Base.Client->Call("GetRayJobRun", cli::TargetRunRequest(Base, Submit->TargetJrId),
                                  cli::LogResult<datas::GetRayJobRunRsp>());
  if (!answer) return std::unexpected(answer.error());
  const auto& run = answer->Data;
  cli::RunDetailTable(run, {{"RayLog地址", run.RayLog}});
  PrintSubmitParameters(run.RaySubmitData);
  return {};
}

platform::Status CumulaneRayClient::GetJobRunState() {
  return cli::ShowRunState<datas::GetRayJobRunRsp>(Base, "GetRayJobRun", Submit->TargetJrId);
}

platform::Status CumulaneRayClient::CancelJobRun() {
  return cli::CancelRuns(Base, "CancelRayJobRun", Submit->TargetJrId, "ray");
}

platform::Status CumulaneRayClient::ListJobRuns() {
  using Run = datas::GetRayJobRunRspData;
  static const cli::ListShape<Run> shape{
      .action = "ListRayJobRuns",
      .header =
          "ID\tJobId\tJobName\tAppStatus\tSubmitTime\tStartTime\tEndTime\tReleaseVersion\t"
          "ResourceUsage\tGpuResourceUsage\t",
      .rule =
          "----\t-----\t--------\t-------\t---------\t----------\t------\t--------------\t"
          "--------------\t--------------\t",
      .failure_log = {},
      .heading = cli::RunListHeading,
      .cells =
          [](const Run& run, std::int64_t number, std::vector<std::string>& cells) {
            cells.insert(cells.end(),
                         {std::to_string(number), run.JobRunId, run.Name, run.State, run.SubmitTime,
                          run.StartTime, run.EndTime, run.ReleaseVersion,
                          std::to_string(run.ResourceUsage), std::to_string(run.GpuResourceUsage)});
          },
  };
  return cli::ListRuns(Base, shape, Submit->MaxResults);
}

platform::Status CumulaneRayClient::DetailWorkspace() { return cli::DetailWorkspace(Base); }

}  // namespace ray
