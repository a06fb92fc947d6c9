#include "app/dispatch.h"

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/engine_client.h"
#include "logging/log.h"
#include "platform/console.h"

namespace app {
namespace {

namespace console = platform::console;
using cumulane::CumulaneClientInterface;
using Operation = platform::Status (CumulaneClientInterface::*)();

struct Dispatch {
  std::string_view word;
  Operation operation;
};

constexpr Dispatch kDispatch[] = {
    {cumulane::kActionSubmit, &CumulaneClientInterface::SubmitAndPoll},
    {cumulane::kActionStatus, &CumulaneClientInterface::GetJobRunState},
    {cumulane::kActionDetail, &CumulaneClientInterface::GetJobRun},
    {cumulane::kActionKill, &CumulaneClientInterface::CancelJobRun},
    {cumulane::kActionList, &CumulaneClientInterface::ListJobRuns},
    {cumulane::kActionRestart, &CumulaneClientInterface::Restart},
    {cumulane::kActionSuspend, &CumulaneClientInterface::Suspend},
    {cumulane::kActionDetailWorkspace, &CumulaneClientInterface::DetailWorkspace},
};

// Runs the action named by the word; an empty optional means the word is unknown.
std::optional<platform::Status> perform(cli::BaseEngineClient& client, const std::string& word,
                                        bool& not_spark) {
  for (const Dispatch& entry : kDispatch) {
    if (entry.word == word) return std::invoke(entry.operation, client);
  }
  if (word == cumulane::kActionLogs || word == cumulane::kActionVersion) {
    auto done = word == cumulane::kActionVersion ? client.ClientVersion() : client.DriverLogs();
    if (!done) {
      not_spark = true;
      return platform::Status{};
    }
    return *done;
  }
  return std::nullopt;
}

}  // namespace

platform::Status CheckScriptUse(cli::BaseEngineClient& client) {
  if (!client.Script.wait) return {};
  const std::string word = client.GetAction();
  bool waits = word == cumulane::kActionSubmit || word == cumulane::kActionStatus ||
               word == cumulane::kActionLogs;
  if (!waits || !client.RunPoller()) {
    logging::Errorf("--wait with the action {}", word);
    return platform::Fail(
        "--wait applies to a submission, --status or --logs of a Spark, Flink or Ray run");
  }
  return {};
}

namespace {

// The action failed: its red line, or the time limit's.
int failed(cli::BaseEngineClient& client, const std::string& word, const platform::Error& error) {
  if (error.Kind() == platform::ErrorKind::kDeadline) return cli::ReportTimedOut(client.Script, "");
  logging::Errorf("Failed to execute action: {}, err: {}", word, error.Message());
  console::RedF("执行【{}】失败，错误信息：{}", word, error.Message());
  return 1;
}

// After the action: the wait for the run's end, when asked; the exit status it gives.
platform::Result<int> waitIfAsked(cli::BaseEngineClient& client, const std::string& word) {
  if (!client.Script.wait) return 0;
  if (client.RunOutcome) return *client.RunOutcome;
  auto poll = client.RunPoller();
  if (!poll) return 0;  // refused before the action
  const std::string run_id =
      word == cumulane::kActionSubmit ? client.SubmittedRunId : client.TargetRun();
  return cli::WaitForRun(*client.Base.Client, client.Script, run_id, *poll);
}

}  // namespace

int PerformAction(cli::BaseEngineClient& client) {
  const std::string word = client.GetAction();
  bool not_spark = false;
  std::optional<platform::Status> result = perform(client, word, not_spark);
  if (not_spark) {
    logging::Errorf("Failed to convert to CumulaneSparkClient");
    console::Red("转换为CumulaneSparkClient失败");
    return 1;
  }
  if (!result) {
    logging::Errorf("Invalid action: {}", word);
    console::RedF("无效的操作【{}】", word);
    return 1;
  }
  if (!*result) return failed(client, word, result->error());
  auto waited = waitIfAsked(client, word);
  if (!waited) return failed(client, word, waited.error());
  // A script reads the document only of an action that went through, or of a run that ended.
  bool ended = *waited == 0 || *waited == cli::kExitRunFailed || *waited == cli::kExitRunStopped;
  if (client.Script.output == cli::OutputFormat::kJson && ended) {
    if (!client.Base.Client->LastDocument.WriteTo(console::DocumentPiece)) return 1;
  }
  return *waited;
}

}  // namespace app
