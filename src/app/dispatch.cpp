#include "app/dispatch.h"

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/engines.h"
#include "cli/engine_client.h"
#include "logging/log.h"
#include "platform/console.h"

namespace app {
namespace {

namespace console = platform::console;
using cli::CumulaneClientInterface;
using Operation = platform::Status (CumulaneClientInterface::*)();

struct Dispatch {
  std::string_view word;
  Operation operation;
};

constexpr Dispatch kDispatch[] = {
    {cli::kActionSubmit, &CumulaneClientInterface::SubmitAndPoll},
    {cli::kActionStatus, &CumulaneClientInterface::GetJobRunState},
    {cli::kActionDetail, &CumulaneClientInterface::GetJobRun},
    {cli::kActionKill, &CumulaneClientInterface::CancelJobRun},
    {cli::kActionList, &CumulaneClientInterface::ListJobRuns},
    {cli::kActionRestart, &CumulaneClientInterface::Restart},
    {cli::kActionSuspend, &CumulaneClientInterface::Suspend},
    {cli::kActionDetailWorkspace, &CumulaneClientInterface::DetailWorkspace},
};

// Runs the action named by the word; an empty optional means the word is unknown.
std::optional<platform::Status> perform(cli::BaseEngineClient& client, const std::string& word,
                                        bool& not_spark) {
  for (const Dispatch& entry : kDispatch) {
    if (entry.word == word) return std::invoke(entry.operation, client);
  }
  if (word == cli::kActionLogs || word == cli::kActionVersion) {
    auto done = word == cli::kActionVersion ? client.ClientVersion() : client.DriverLogs();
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
  bool waits = word == cli::kActionSubmit || word == cli::kActionStatus || word == cli::kActionLogs;
  if (!waits || !client.RunPoller()) {
    logging::Errorf("--wait with the action {}", word);
    return platform::Fail(
        "--wait applies to a submission, --status or --logs of a Spark, Flink or Ray run");
  }
  return {};
}

cli::ScriptOptions ScriptOptionsOf(const std::vector<std::string>& args) {
  utils::BaseClient named;
  named.Connection = std::make_shared<utils::CumulaneConnection>();
  named.PreCheck(args, EngineValueNamedBy);
  auto probe = EngineFor(named.Connection->Engine).make();
  probe->InitSubmit();
  // A look ahead, not the run's reading: it leaves no trace in the log or on the console.
  cli::QuietScan quiet;
  const std::int64_t level = logging::GetLevel();
  logging::SetLevel(logging::kFatal + 1);
  (void)probe->ParseArgs(args);
  logging::SetLevel(level);
  return probe->Script;
}

bool AsksForJson(const std::vector<std::string>& args) {
  return ScriptOptionsOf(args).output == cli::OutputFormat::kJson;
}

namespace {

// The action failed: its red line, or the time limit's.
cli::RunEnd failed(cli::BaseEngineClient& client, const std::string& word,
                   const platform::Error& error) {
  if (error.Kind() == platform::ErrorKind::kDeadline) return cli::ReportTimedOut(client.Script, "");
  logging::Errorf("Failed to execute action: {}, err: {}", word, error.Message());
  console::RedF("执行【{}】失败，错误信息：{}", word, error.Message());
  return {1, cli::ReasonOfExitStatus(1), error.Message()};
}

// --status with --wait: the state line is the wait's first read, ridden out like the others.
bool waitsOnStatus(cli::BaseEngineClient& client, const std::string& word) {
  return client.Script.wait && word == cli::kActionStatus && client.RunPoller();
}

// After the action: the wait for the run's end, when asked; how the run ended.
platform::Result<cli::RunEnd> waitIfAsked(cli::BaseEngineClient& client, const std::string& word) {
  if (!client.Script.wait) return cli::RunEnd{};
  if (client.RunOutcome) return *client.RunOutcome;
  auto poll = client.RunPoller();
  if (!poll) return cli::RunEnd{};  // refused before the action
  const std::string run_id =
      word == cli::kActionSubmit ? client.SubmittedRunId : client.TargetRun();
  return cli::WaitForRun(*client.Base.Client, client.Script, run_id, *poll,
                         waitsOnStatus(client, word));
}

// The run the document is about, once one exists: the one a submission started, or the one
// a wait followed; empty before.
std::string runOfDocument(cli::BaseEngineClient& client, const std::string& word) {
  if (word == cli::kActionSubmit) return client.SubmittedRunId;
  if (client.Script.wait && (word == cli::kActionStatus || word == cli::kActionLogs)) {
    return client.TargetRun();
  }
  return {};
}

// A script's one document: once a run exists, whatever the ending, with the run's last
// record and how it ended; before, only of an action that went through.
int finish(cli::BaseEngineClient& client, const std::string& word, const cli::RunEnd& end) {
  if (client.Script.output != cli::OutputFormat::kJson) return end.exit_status;
  const platform::JsonDocument& document = client.Base.Client->LastDocument;
  const std::string run_id = runOfDocument(client, word);
  bool written = true;
  if (!run_id.empty()) {
    written = document.WriteTo(console::DocumentPiece, cli::EndingMembers(document, run_id, end));
  } else if (end.exit_status == 0) {
    written = document.WriteTo(console::DocumentPiece);
  }
  return written ? end.exit_status : 1;
}

}  // namespace

int PerformAction(cli::BaseEngineClient& client) {
  const std::string word = client.GetAction();
  bool not_spark = false;
  std::optional<platform::Status> result =
      waitsOnStatus(client, word) ? platform::Status{} : perform(client, word, not_spark);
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
  if (!*result) return finish(client, word, failed(client, word, result->error()));
  auto waited = waitIfAsked(client, word);
  return finish(client, word, waited ? *waited : failed(client, word, waited.error()));
}

}  // namespace app
