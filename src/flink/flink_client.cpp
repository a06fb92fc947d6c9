#include "flink/flink_client.h"

#include <string>
#include <vector>

#include "cli/console_output.h"
#include "cli/engine_row.h"
#include "datas/common.h"
#include "datas/engines.h"
#include "datas/flink.h"
#include "flink/flink_submit.h"
#include "platform/console.h"

namespace flink {

// The view stays valid for the life of the program because the text is a static constant. It is
// written by hand, separately from the option table in flink_submit.cpp, so a new option has to be
// added in both places.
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

constexpr const datas::JobEngineFacts& kFlink = datas::FactsOf(datas::JobEngine::kFlink);

// Restart and suspend: one run, the raw answer shown, then the plain success line.
platform::Status controlRun(CumulaneFlinkClient& client, std::string_view action,
                            std::string_view done) {
  datas::ControlJobRunRequest request;
  request.WorkspaceId = client.Base.Connection->WorkspaceId;
  request.JobRunId = client.Submit->TargetJrId;
  auto answer = client.Base.Client->Call<datas::HttpResponse>(
      action, request, {.body = cli::PrintBody, .decoded = {}});
  if (!answer) return std::unexpected(answer.error());
  console::Plain(done);
  return {};
}

}  // namespace

CumulaneFlinkClient::CumulaneFlinkClient() : JobEngineClient(FlinkHelp()) {}

platform::Status CumulaneFlinkClient::Restart() {
  return controlRun(*this, kFlink.restart_action, "result: job restart success.\n");
}

platform::Status CumulaneFlinkClient::Suspend() {
  return controlRun(*this, kFlink.suspend_action, "result: job suspend success.\n");
}

// Flink's row of the engine table.
extern constinit const cli::Engine kRow{
    .id = datas::EngineId::kFlink,
    .name = kFlink.name,
    .spellings = {"flink"},
    .any_case = true,
    .make = cli::MakeClient<CumulaneFlinkClient>,
    .help = FlinkHelp,
    .options = OptionNames,
    .title = kFlink.title,
    .manages = "job runs",
    .list_key = "JobRuns",
    .json = {{{"Flink run", "", cli::RecordKeys<datas::GetFlinkJobRunRspData>},
              {"Flink submission", "", cli::RecordKeys<datas::SubmitFlinkJobRspData>}}},
    .list_entry = {"Flink list entry", "", cli::RecordKeys<datas::GetFlinkJobRunRspData>},
};

}  // namespace flink

// These match the extern declarations in the header. Without them, code that includes the header
// would look for template members that no object file is sure to hold, and linking could fail.
// They stand outside namespace flink because an explicit instantiation must sit in a namespace
// enclosing its template.
template class cli::EngineClient<flink::FlinkSubmit>;
template class cli::JobEngineClient<flink::FlinkRuns>;
