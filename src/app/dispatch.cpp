#include "app/dispatch.h"

#include <fmt/format.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/engine_table.h"
#include "cli/engine_client.h"
#include "cli/events.h"
#include "cli/idempotency.h"
#include "datas/engines.h"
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

constexpr std::string_view kOutputOption = datas::NameOf(datas::Opt::kOutput);

}  // namespace

platform::Status CheckScriptUse(cli::BaseEngineClient& client) {
  if (client.Script.dry_run && client.Script.wait) {
    logging::Errorf("{} with {}", cli::kDryRunOption, cli::kWaitOption);
    return platform::Fail(
        fmt::format("{} cannot be used with {}: a dry run starts no run to wait for",
                    cli::kDryRunOption, cli::kWaitOption));
  }
  if (client.Script.cancel_on_exit && !client.Script.wait) {
    logging::Errorf("{} without {}", cli::kCancelOnExitOption, cli::kWaitOption);
    return platform::Fail(
        fmt::format("{} applies only with {}", cli::kCancelOnExitOption, cli::kWaitOption));
  }
  if (client.Script.output == cli::OutputFormat::kToml && !client.Script.show_job) {
    logging::Errorf("{} toml without {}", kOutputOption, datas::NameOf(datas::Opt::kShowJob));
    return platform::Fail(fmt::format("{} toml applies only with {}", kOutputOption,
                                      datas::NameOf(datas::Opt::kShowJob)));
  }
  if (client.Script.target && !client.Script.from_file) {
    logging::Errorf("{} without {}", datas::NameOf(datas::Opt::kTarget),
                    datas::NameOf(datas::Opt::kFromFile));
    return platform::Fail(fmt::format("{} applies only with {}", datas::NameOf(datas::Opt::kTarget),
                                      datas::NameOf(datas::Opt::kFromFile)));
  }
  const std::string word = client.GetAction();
  if (client.Script.rerun && (word != cli::kActionSubmit || !client.RunPoller())) {
    logging::Errorf("--rerun with the action {}", word);
    return platform::Fail(fmt::format("{} submits a new run of a {} run, with no other action",
                                      datas::NameOf(datas::Opt::kRerun), datas::kJobEngineTitles));
  }
  if (client.Script.output == cli::OutputFormat::kJsonLines && !client.Script.dry_run) {
    bool follows = word == cli::kActionSubmit ||
                   (client.Script.wait && (word == cli::kActionStatus || word == cli::kActionLogs));
    if (!follows || !client.RunPoller()) {
      logging::Errorf("{} jsonl with the action {}", kOutputOption, word);
      return platform::Fail(fmt::format(
          "{} jsonl applies to a submission, --status ID {} or --logs ID -f {} of a {} run",
          kOutputOption, cli::kWaitOption, cli::kWaitOption, datas::kJobEngineTitles));
    }
  }
  if (!client.Script.wait) return {};
  bool waits = word == cli::kActionSubmit || word == cli::kActionStatus || word == cli::kActionLogs;
  if (!waits || !client.RunPoller()) {
    logging::Errorf("--wait with the action {}", word);
    return platform::Fail(fmt::format(
        "--wait applies to a submission, --status or --logs of a {} run", datas::kJobEngineTitles));
  }
  return {};
}

namespace {

// The action failed: its red line, or the time limit's.
cli::RunEnd failed(cli::BaseEngineClient& client, const std::string& word,
                   const platform::Error& error) {
  // A retry on any failure would start a second run: this one must look before it does.
  if (word == cli::kActionSubmit && error.WasSentWithoutAnswer()) {
    logging::Errorf("Failed to execute action: {}, err: {}; the outcome is unknown", word,
                    error.Message());
    console::RedF("执行【{}】失败，错误信息：{}", word, error.Message());
    const std::string_view advice = cli::UnknownOutcomeAdvice(client.Lists.key.Active());
    console::Red(advice);
    return {cli::kExitUnknownOutcome, cli::ReasonOfExitStatus(cli::kExitUnknownOutcome),
            std::string(advice)};
  }
  // The earlier run carrying the key failed, and the key's policy forbids another.
  if (const int refused = client.Lists.key.refusal_exit; refused != 0) {
    logging::Errorf("Failed to execute action: {}, err: {}", word, error.Message());
    console::RedF("执行【{}】失败，错误信息：{}", word, error.Message());
    return {refused, cli::ReasonOfExitStatus(refused), error.Message()};
  }
  if (error.Kind() == platform::ErrorKind::kDeadline) return cli::ReportTimedOut(client.Script, "");
  logging::Errorf("Failed to execute action: {}, err: {}", word, error.Message());
  console::RedF("执行【{}】失败，错误信息：{}", word, error.Message());
  return {1, cli::ReasonOfExitStatus(1), error.Message()};
}

// The wait failed. Once this process's submission was accepted the run exists, whatever the
// wait could not see: a scheduler that took this for "nothing was started" would submit again.
// A reader that has gone reads no ending, and a wait that the time limit cut ends as such.
cli::RunEnd waitFailed(cli::BaseEngineClient& client, const std::string& word,
                       const platform::Error& error) {
  bool submitted = word == cli::kActionSubmit && !client.SubmittedRunId.empty();
  if (!submitted || error.Kind() == platform::ErrorKind::kDeadline || cli::WaitHadNoReader(error)) {
    return failed(client, word, error);
  }
  return cli::ReportWaitFailed(client.SubmittedRunId, error);
}

// --status with --wait: the state line is the wait's first read, ridden out like the others.
bool waitsOnStatus(cli::BaseEngineClient& client, const std::string& word) {
  return client.Script.wait && word == cli::kActionStatus && client.RunPoller();
}

// After the action: the wait for the run's end, when asked; how the run ended.
platform::Result<cli::RunEnd> waitIfAsked(cli::BaseEngineClient& client, const std::string& word,
                                          platform::signals::Channel* held) {
  if (!client.Script.wait) return cli::RunEnd{};
  if (client.RunOutcome) return *client.RunOutcome;
  auto poll = client.RunPoller();
  if (!poll) return cli::RunEnd{};  // refused before the action
  const std::string run_id =
      word == cli::kActionSubmit ? client.SubmittedRunId : client.TargetRun();
  return cli::WaitForRun(*client.Base.Client, client.Script, run_id, *poll,
                         waitsOnStatus(client, word), held);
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

// The document as a script reads it: a run's record echoes its submission, whose secret
// settings and arguments are masked as in every other place they are shown.
bool writeDocument(const platform::JsonDocument& document, std::string_view more = {}) {
  return document.WriteTo(console::DocumentPiece, more, utils::EchoedSecretsMasker());
}

// A script's one document: once a run exists, whatever the ending, with the run's last
// record and how it ended; before, only of an action that went through.
int finish(cli::BaseEngineClient& client, const std::string& word, const cli::RunEnd& end) {
  if (client.Script.output == cli::OutputFormat::kJsonLines) {
    return EndEvents(end, runOfDocument(client, word), client.Base.Client->LastDocument);
  }
  if (client.Script.output != cli::OutputFormat::kJson) return end.exit_status;
  const platform::JsonDocument& document = client.Base.Client->LastDocument;
  const std::string run_id = runOfDocument(client, word);
  bool written = true;
  if (!run_id.empty()) {
    written = writeDocument(document, cli::EndingMembers(document, run_id, end));
  } else if (end.exit_status == 0) {
    written = writeDocument(document);
  } else if (end.reason == cli::ReasonOfExitStatus(cli::kExitUnknownOutcome)) {
    // No run to name, but a script must learn that one may exist.
    written = platform::JsonDocument().WriteTo(console::DocumentPiece,
                                               cli::EndingMembers(document, "", end));
  }
  return written ? end.exit_status : 1;
}

// A dry run ends where the first request would have gone out; an action that failed before
// that (a refusal of the command line found late) fails as it always does.
int endDryRun(cli::BaseEngineClient& client, const std::string& word,
              const platform::Status& result) {
  if (!result && result.error().Kind() != platform::ErrorKind::kDryRun) {
    return failed(client, word, result.error()).exit_status;
  }
  if (console::OutputFailed()) return 1;
  (void)console::WriteAll(STDERR_FILENO, "dry run: nothing was sent\n");
  return 0;
}

}  // namespace

int EndEvents(const cli::RunEnd& end, std::string_view run_id,
              const platform::JsonDocument& record) {
  bool written = cli::events::Ended({.run_id = run_id,
                                     .exit_status = end.exit_status,
                                     .reason = end.reason,
                                     .message = end.message},
                                    record);
  return written ? end.exit_status : 1;
}

int PerformAction(cli::BaseEngineClient& client) {
  const std::string word = client.GetAction();
  bool not_spark = false;
  // Once a scheduler has read the run's id it may stop the client at any moment: from the
  // first event on, a signal is taken by the wait, which ends the events as it should.
  std::optional<platform::signals::Channel> held;
  if (cli::events::On() && word != cli::kActionSubmit) {
    if (client.Script.wait) held.emplace();
    (void)cli::events::Named("submitted", client.TargetRun());
  }
  // A submission in flight may already have made the run: a signal stops it, as it stops a
  // wait, so that the outputs can say the outcome is unknown; the channel goes on into the
  // wait, which takes a signal that came after the answer.
  const bool submits = word == cli::kActionSubmit && !client.Script.dry_run;
  if (submits) held.emplace();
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
  if (client.Script.dry_run) return endDryRun(client, word, *result);
  const bool stopped = submits && held->Pending();
  if (!*result) {
    (void)cli::WriteKeyEvent();
    return finish(
        client, word,
        stopped ? cli::ReportSubmissionStopped(word) : failed(client, word, result->error()));
  }
  if (cli::events::On() && word == cli::kActionSubmit && !client.SubmittedRunId.empty()) {
    cli::events::Saw(client.SubmittedRun.State, client.SubmittedRun.Name);
    (void)cli::events::Named("submitted", client.SubmittedRunId);
    (void)cli::WriteKeyEvent();
  }
  if (stopped && !client.Script.wait) {
    held.reset();
    return finish(client, word, cli::ReportStoppedAfterSubmission(client.SubmittedRunId));
  }
  auto waited = waitIfAsked(client, word, held ? &*held : nullptr);
  held.reset();  // a second signal during the cancel ends the program at once
  cli::RunEnd end = waited ? *waited : waitFailed(client, word, waited.error());
  if (auto cancel = client.RunCanceller()) {
    cli::CancelOnExit(*client.Base.Client, client.Script, runOfDocument(client, word), *cancel,
                      end);
  }
  return finish(client, word, end);
}

}  // namespace app
