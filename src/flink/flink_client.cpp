#include "flink/flink_client.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "cli/job_runs.h"
#include "cli/list.h"
#include "cli/tables.h"
#include "cli/workspace.h"
#include "datas/datas.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/record.h"

namespace flink {

std::string_view FlinkHelp() {
  static constexpr std::string_view text =
      "--engine string\n\tSelect compute engine (ray, spark, flink)\n"
      "--name string\n\tA name for your application\n"
      "--conf string\n\tArbitrary flink configuration property\n"
      "--job-cores int\n\tNumber of cores used by the flink's job\n"
      "--job-memory string\n\tMemory for flink's job (e.g. 2g)\n"
      "--task-cores int\n\tNumber of cores per flink's task\n"
      "--task-memory string\n\tMemory per flink's task (e.g. 2g)\n"
      "--num-tasks int\n\tNumber of flink's task\n"
      "--dependencies string\n\tflink's Job dependencies (e.g. "
      "\"file1.jar,file2.jar,file3.jar\")\n"
      "--jar-uri string\n\tRuntime environment configuration, such as dependencies, environment "
      "variables, working directories, etc\n"
      "--entry-class string\n\tStartApplicationClass (e.g. org.apapche.flink.test)\n"
      "--main-args string\n\tRequired parameters for StartApplicationClass (e.g. "
      "\"--backend,hashmap,--error-rate,0.1,--sleep,10\")\n"
      "--initial-save-point-path string\n\tUsed to resume the Flink job from a previous state\n"
      "--image string\n\tThe image used to run the Flink job\n"
      "--upgrade-mode string\n\tDefine the state management strategy for Flink jobs during "
      "upgrade or redeployment\n"
      "--kill string\n\tKill the Job specified\n"
      "--list int\n\tList job\n"
      "--version\n\tShow the latest version of the client\n"
      "--status string\n\tCheck the status of the driver\n"
      "--detail string\n\tPrint more details\n"
      "--detail-workspace\n\tPrint more details of workspace\n"
      "--restart string\n\tRestart job\n"
      "--suspend string\n\tSuspend job\n"
      "-help \n\tShow help\n";
  return text;
}

namespace {

namespace console = platform::console;

// Every submission runs on this Flink release, whatever the connection names.
constexpr std::string_view kFlinkReleaseVersion = "v1_19";

// The deployment as the service recorded it, as one line under the attribute table.
void PrintSubmitParameters(const datas::FlinkDeploymentData& data) {
  console::Plain("  提交参数  |  " + platform::ToJson(data) + "\n");
}

// Restart and suspend: one run, the raw answer shown, then the plain success line.
platform::Status ControlRun(CumulaneFlinkClient& client, std::string_view action,
                            std::string_view done) {
  datas::ControlJobRunRequest request;
  request.WorkspaceId = client.Base.Connection->WorkspaceId;
  request.JobRunId = client.Submit->TargetJrId;
  auto answer = client.Base.Client->Call<datas::HttpResponse>(action, request,
                                                              {.print_body = true, .decoded = {}});
  if (!answer) return std::unexpected(answer.error());
  console::Plain(done);
  return {};
}

}  // namespace

CumulaneFlinkClient::CumulaneFlinkClient() : EngineClient(FlinkHelp()) {}

platform::Status CumulaneFlinkClient::SubmitAndPoll() {
  const auto& connection = *Base.Connection;
  datas::FlinkJobRunRequest request;
  request.WorkspaceId = connection.WorkspaceId;
  request.AccessKeyId = connection.AccessKeyId;
  request.AccessKeySecret = connection.AccessKeySecret;
  request.ReleaseVersion = kFlinkReleaseVersion;
  request.FlinkDeploymentData = Submit->FlinkSubmitData;
  auto answer = Base.Client->Call<datas::SubmitFlinkJobRsp>("StartFlinkJobRun", request,
                                                            {.print_body = true, .decoded = {}});
  if (!answer) return std::unexpected(answer.error());
  console::Plain("result:  " + platform::GoTextRef(*answer) + "\n");
  const auto& run = answer->Data;
  console::GreenF("作业提交成功, JobRunId: {}", run.JobRunId);
  cli::AttributeTable({{"作业ID", run.JobRunId},
                       {"作业名称", run.Name},
                       {"WorkSpace", run.WorkspaceId},
                       {"WebUi地址", run.WebUI}},
                      /*outer_borders=*/true, /*wrap=*/true);
  PrintSubmitParameters(run.FlinkDeploymentData);
  return {};
}

platform::Status CumulaneFlinkClient::GetJobRun() {
  console::Plain(fmt::format("Detail JobRunId: 【{}】\n", Submit->TargetJrId));
  auto answer = Base.Client->Call("GetFlinkJobRun", cli::TargetRunRequest(Base, Submit->TargetJrId),
                                  cli::LogResult<datas::GetFlinkJobRunRsp>());
  if (!answer) return std::unexpected(answer.error());
  const auto& run = answer->Data;
  cli::RunDetailTable(run, {{"FlinkLog地址", run.FlinkLog}});
  PrintSubmitParameters(run.FlinkDeploymentData);
  return {};
}

platform::Status CumulaneFlinkClient::GetJobRunState() {
  return cli::ShowRunState<datas::GetFlinkJobRunRsp>(Base, "GetFlinkJobRun", Submit->TargetJrId);
}

platform::Status CumulaneFlinkClient::CancelJobRun() {
  return cli::CancelRuns(Base, "CancelFlinkJobRun", Submit->TargetJrId, "flink");
}

platform::Status CumulaneFlinkClient::ListJobRuns() {
  using Run = datas::GetFlinkJobRunRspData;
  static const cli::ListShape<Run> shape{
      .action = "ListFlinkJobRuns",
      .header =
          "ID\tJobId\tJobName\tAppStatus\tSubmitTime\tStartTime\tEndTime\t"
          "ReleaseVersion\tResourceUsage\t",
      .rule =
          "----\t-----\t--------\t-------\t---------\t----------\t------\t--------------\t"
          "--------------\t",
      .failure_log = {},
      .heading = cli::RunListHeading,
      .cells =
          [](const Run& run, std::int64_t number, std::vector<std::string>& cells) {
            cells.insert(cells.end(), {std::to_string(number), run.JobRunId, run.Name, run.State,
                                       run.SubmitTime, run.StartTime, run.EndTime,
                                       run.ReleaseVersion, std::to_string(run.ResourceUsage)});
          },
  };
  return cli::ListRuns(Base, shape, Submit->MaxResults);
}

platform::Status CumulaneFlinkClient::Restart() {
  return ControlRun(*this, "RestartFlinkJobRun", "result: job restart success.\n");
}

platform::Status CumulaneFlinkClient::Suspend() {
  return ControlRun(*this, "SuspendFlinkJobRun", "result: job suspend success.\n");
}

platform::Status CumulaneFlinkClient::DetailWorkspace() { return cli::DetailWorkspace(Base); }

}  // namespace flink
