// The Spark engine's actions on job runs and the client version check.
#include <fmt/format.h>

#include "cli/argument_rules.h"
#include "cli/events.h"
#include "cli/idempotency.h"
#include "cli/job_runs.h"
#include "cli/keyed_runs.h"
#include "cli/list.h"
#include "cli/requests.h"
#include "cli/rerun.h"
#include "cli/tables.h"
#include "cli/workspace_report.h"
#include "datas/engines.h"
#include "datas/options.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/record.h"
#include "platform/strings.h"
#include "platform/tabstop.h"
#include "spark/spark_client.h"
#include "utils/connection.h"

namespace spark {
namespace {

namespace console = platform::console;

// Sent as the release version of each run submitted here; no command line value replaces it in
// SubmitAndPoll.
constexpr std::string_view kSparkReleaseVersion = "3.4.3";
// Both cancel paths and the listing take the engine's name from this one row, so they send the
// same job type.
constexpr const datas::JobEngineFacts& kSpark = datas::FactsOf(datas::JobEngine::kSpark);

// The values of the secret options (a token, an object-storage key), of settings whose key
// names a secret and of the application's secret arguments as six asterisks.
void maskSecretOptions(datas::SparkSubmitData& data) {
  // The same submission can carry settings in Params and again in Conf, so both are masked. Each
  // part is optional, and an absent one is skipped.
  if (auto& params = data.Params) {
    for (auto& [name, value] : *params) {
      // A secret option loses its whole value; a conf option goes through MaskedSetting instead,
      // because whether it is secret depends on the key inside the value.
      if (cli::IsSecretOption(name)) {
        value = platform::Mask(value);
      } else if (name == datas::NameOf(datas::Opt::kConf)) {
        value = datas::MaskedSetting(value);
      }
    }
  }
  // The loop binds by reference so that the masked text replaces the setting in place.
  if (data.Conf) {
    for (std::string& setting : *data.Conf) setting = datas::MaskedSetting(setting);
  }
  if (data.ExtraArgs) datas::MaskSecretArguments(*data.ExtraArgs);
}

// The service's copy of the submission; it echoes the secret options too, which the screen
// must not show.
datas::SparkSubmitData shownParameters(datas::SparkSubmitData data) {
  // The parameter is a copy, so the caller's answer keeps its real values.
  maskSecretOptions(data);
  return data;
}

// The request as the log may show it: the secret key and secret option values masked.
std::string loggedStartRequest(datas::StartJobRunRequest request) {
  maskSecretOptions(request.SparkSubmitData);
  return platform::GoTextRef(request, utils::ShownBody);
}

// The run as the service has it.
platform::Result<datas::GetJobRunResponse> fetchRun(CumulaneSparkClient& client,
                                                    const std::string& run_id) {
  datas::GetJobRunRequest request;
  request.WorkspaceId = client.Base.Connection->WorkspaceId;
  request.JobRunId = run_id;
  auto answer = client.Base.Client->GetJobRun(request);
  // Failures are logged here once, so the callers just pass the error on. The answer is returned
  // either way.
  if (!answer) logging::Errorf("Failed to get job run: {}", answer.error().Message());
  return answer;
}

// The run the command line names.
platform::Result<datas::GetJobRunResponse> fetchTargetRun(CumulaneSparkClient& client) {
  return fetchRun(client, client.Submit->TargetJrId);
}

// What an accepted submission prints of its run.
void showSubmitted(CumulaneSparkClient& client, const datas::GetJobRunResponseBodyJobRun& run) {
  client.SubmittedRunId = run.JobRunId;
  client.SubmittedRun = cli::ViewOfRun(run);
  cli::ShowSubmittedRun(run, shownParameters(run.SparkSubmitData), {{"资源状态", run.State}});
}

// The look for a key among Spark runs: the list rows hold no settings, so each run of the
// same name is read, and kept for the run the look may take as this submission's.
class KeyedSparkRuns {
 public:
  KeyedSparkRuns(CumulaneSparkClient& client, std::string entry)
      : client_(client), entry_(std::move(entry)) {}

  cli::KeyLister Lister() {
    return [this](std::int64_t max_results) -> platform::Result<cli::KeyList> {
      datas::ListJobRunsRequest request;
      request.WorkspaceId = client_.Base.Connection->WorkspaceId;
      request.MaxResults = max_results;
      auto answer = client_.Base.Client->ListJobRuns(request);
      if (!answer) return std::unexpected(answer.error());
      cli::KeyList list;
      list.total = answer->Data.TotalCount;
      if (answer->Data.JobRuns) {
        for (const auto& row : *answer->Data.JobRuns) {
          list.runs.push_back({row.JobRunId, row.AppName, row.AppStatus, row.SubmitTime, {}});
        }
      }
      return list;
    };
  }

  cli::KeyReader Reader() {
    return [this](const cli::KeyRun& row) -> platform::Result<cli::KeyRun> {
      auto answer = fetchRun(client_, row.id);
      if (!answer) return std::unexpected(answer.error());
      const auto& run = answer->Data;
      cli::KeyRun read = row;
      read.state = run.State;
      read.carries = cli::CarriesKey(run.SparkSubmitData.Conf, entry_);
      read_.push_back(run);
      return read;
    };
  }

  const datas::GetJobRunResponseBodyJobRun& Read(const std::string& run_id) const {
    for (const auto& run : read_) {
      if (run.JobRunId == run_id) return run;
    }
    return read_.front();  // the look names only runs it has read
  }

 private:
  CumulaneSparkClient& client_;
  std::string entry_;
  std::vector<datas::GetJobRunResponseBodyJobRun> read_;
};

// The command line's submission becomes the earlier run's, with the fields the command line
// sets over it, checked whole; the earlier run's release.
platform::Result<std::string> rerunOnto(CumulaneSparkClient& client, const std::string& run_id) {
  auto earlier = cli::FetchEarlierRun(client.Base, [&] { return fetchRun(client, run_id); });
  if (!earlier) return std::unexpected(earlier.error());
  datas::SparkSubmitData merged = earlier->Data.SparkSubmitData;
  if (auto kept = cli::RequireSubmission(merged, run_id, "SparkSubmitData"); !kept) {
    return std::unexpected(kept.error());
  }
  SparkSubmit unset;
  (void)ParseSparkArgs(unset, {});
  cli::OverlayGiven(merged, client.Submit->SparkSubmitData, unset.SparkSubmitData);
  client.Submit->SparkSubmitData = merged;
  if (auto valid = client.Submit->Valid(); !valid) return std::unexpected(valid.error());
  return earlier->Data.ReleaseVersion;
}

// The version check's answer, which is bare text, as a script's document.
struct VersionDocument {
  std::string Version;

  // Gives the record writer the member and its key, so the document has one field, Version.
  static constexpr auto Fields() {
    return platform::Table<VersionDocument>(platform::Field("Version", &VersionDocument::Version));
  }
};

}  // namespace

platform::Status CumulaneSparkClient::SubmitAndPoll() {
  const auto& connection = *Base.Connection;
  datas::StartJobRunRequest request;
  request.WorkspaceId = connection.WorkspaceId;
  request.AccessKeyId = connection.AccessKeyId;
  request.AccessKeySecret = connection.AccessKeySecret;
  request.ReleaseVersion = kSparkReleaseVersion;
  if (Script.rerun) {
    auto release = rerunOnto(*this, *Script.rerun);
    if (!release) return std::unexpected(release.error());
    if (!release->empty()) request.ReleaseVersion = *release;
  }
  request.SparkSubmitData = Submit->SparkSubmitData;
  cli::KeyOptions& key = Lists.key;
  std::optional<KeyedSparkRuns> keyed;
  std::optional<cli::KeyLook> look;
  const std::string entry = key.Active() ? cli::KeySetting(kSpark.engine, *key.key) : "";
  const cli::KeySubject subject{&key, request.SparkSubmitData.Name, entry,
                                connection.ServiceTimeZone};
  if (key.Active()) {
    datas::Strings& settings = request.SparkSubmitData.Conf;
    if (auto ready = cli::PrepareKeyedSubmission(kSpark.engine, subject.name, settings); !ready) {
      return ready;
    }
    if (!settings) settings.emplace();
    settings->push_back(entry);
    // A dry run shows the submission as it would go, with its key; it looks for nothing.
    if (!Script.dry_run) {
      keyed.emplace(*this, entry);
      auto looked = cli::LookBeforeSubmitting(key, subject, keyed->Lister(), keyed->Reader());
      if (!looked) return std::unexpected(looked.error());
      if (looked->decision == cli::KeyDecision::kReuse) {
        showSubmitted(*this, keyed->Read(looked->run_id));
        if (Base.Client->KeepDocuments) {
          Base.Client->LastDocument = platform::JsonDocument::Of(
              cli::ReusedRun<datas::GetJobRunResponseBodyJobRun>{{keyed->Read(looked->run_id)}});
        }
        return {};
      }
      look = std::move(*looked);
    }
  }
  logging::Infof("start run request is: {}", loggedStartRequest(request));
  // An ending that hears no answer still names the run as it was sent.
  if (cli::events::On()) cli::events::Saw({}, request.SparkSubmitData.Name);

  auto answer = Base.Client->StartJobRun(request);
  if (!answer) {
    logging::Errorf("Failed to start job run: {}", answer.error().Message());
    return std::unexpected(answer.error());
  }
  if (auto named = cli::RequireRunId(*answer); !named) return named;
  showSubmitted(*this, answer->Data);
  if (look) {
    // The submission's answer stays the document.
    platform::JsonDocument document = Base.Client->LastDocument;
    cli::LookAfterSubmitting(subject, answer->Data.JobRunId, *look, keyed->Lister(),
                             keyed->Reader());
    Base.Client->LastDocument = std::move(document);
  }
  return {};
}

platform::Result<std::vector<cli::JobEntry>> CumulaneSparkClient::EarlierJob(
    const std::string& run_id) {
  auto earlier = cli::FetchEarlierRun(Base, [&] { return fetchRun(*this, run_id); });
  if (!earlier) return std::unexpected(earlier.error());
  const datas::SparkSubmitData& data = earlier->Data.SparkSubmitData;
  const std::string source = "run " + run_id;
  auto job = cli::JobOfSubmission<SparkSubmit>(
      data, [](auto& submit) -> auto& { return submit.SparkSubmitData; }, source);
  // The application is no option: the first word naming a .jar or .py file, and what follows.
  if (!data.AppResource.empty()) {
    job.push_back({"resource", {data.AppResource}, false, source, 0});
    if (data.ExtraArgs && !data.ExtraArgs->empty()) {
      job.push_back({"args", *data.ExtraArgs, true, source, 0});
    }
  }
  return job;
}

std::optional<cli::RunPoll> CumulaneSparkClient::RunPoller() {
  return [this](const std::string& run_id) -> platform::Result<cli::RunView> {
    auto answer = fetchRun(*this, run_id);
    if (!answer) return std::unexpected(answer.error());
    return cli::ViewOfRun(std::move(answer->Data));
  };
}

std::optional<cli::RunCancel> CumulaneSparkClient::RunCanceller() {
  return [this](const std::string& run_id) -> platform::Status {
    auto request = cli::CancelRequestOfRun(Base.Connection->WorkspaceId, run_id, kSpark.name);
    auto answer = Base.Client->CancelJobRun(request);
    if (!answer) return std::unexpected(answer.error());
    return {};
  };
}

platform::Status CumulaneSparkClient::GetJobRunState() {
  auto answer = fetchTargetRun(*this);
  if (!answer) return std::unexpected(answer.error());
  // The id comes from the command line, but the state is service text and so passes through
  // ShownBody first.
  console::GreenF("Get JobRunId: 【{}】 Status: 【{}】\n", Submit->TargetJrId,
                  utils::ShownBody(answer->Data.State));
  return {};
}

platform::Status CumulaneSparkClient::GetJobRun() {
  console::PlainF("Detail JobRunId: 【{}】\n", Submit->TargetJrId);
  auto answer = fetchTargetRun(*this);
  if (!answer) return std::unexpected(answer.error());
  const auto& run = answer->Data;
  cli::ShowRunDetail(run, shownParameters(run.SparkSubmitData), {});
  return {};
}

platform::Status CumulaneSparkClient::CancelJobRun() {
  const std::string& target = Submit->TargetJrId;
  auto request = cli::CancelRequest(Base.Connection->WorkspaceId, target, kSpark.name);
  auto answer = Base.Client->CancelJobRun(request);
  if (!answer) {
    // The reason goes to the log at info level, and the error is still returned, so the caller
    // sees the failure.
    logging::Infof("Kill JobRunId: 【{}】 Failed, Reason:【{}】", target, answer.error().Message());
    return std::unexpected(answer.error());
  }
  console::GreenF("Kill JobRunId: 【{}】 Success", target);
  return {};
}

platform::Status CumulaneSparkClient::ListJobRuns() {
  using Run = datas::ListJobRunResponseBodyJobRun;
  // Built once, on the first call, and shared by later ones, so it may hold nothing that belongs
  // to one client or one command. The header, the rule and the cells each have eleven columns in
  // the same order; a column added to one must be added to all three.
  static const cli::ListShape<Run> shape{
      .action = kSpark.actions.list,
      .header =
          "ID\tAppId\tAppName\tAppStatus\tJobRunId\tSubmitTime\tStartTime\tEndTime\t"
          "ReleaseVersion\tResourceUsage\tGpuResourceUsage\t",
      .rule =
          "----\t-----\t--------\t-------\t--------\t---------\t----------\t------\t"
          "--------------\t--------------\t--------------\t",
      .failure_log = "Failed to list job run",
      .heading = cli::RunListHeading,
      .cells =
          [](const Run& run, std::int64_t number, std::vector<std::string>& cells) {
            // The first cell is the row number handed in by the lister, not a field of the run.
            // Usage figures are numbers and are turned into text here.
            cli::SetCells(
                cells, {std::to_string(number), run.AppId, run.AppName, run.AppStatus, run.JobRunId,
                        run.SubmitTime, run.StartTime, run.EndTime, run.ReleaseVersion,
                        std::to_string(run.ResourceUsage), std::to_string(run.GpuResourceUsage)});
          },
      .facts = [](const Run& run) -> cli::RunFacts {
        // Filled by position: id, name, status, submit time. Swapping two of these strings would
        // still compile.
        return {run.JobRunId, run.AppName, run.AppStatus, run.SubmitTime};
      },
      .cancel_action = kSpark.actions.cancel,
      .job_type = kSpark.name,
  };
  // What varies between calls, the row limit and the list options, is passed here rather than kept
  // in the static shape.
  return cli::ListRuns(Base, shape, Submit->MaxResults, Lists);
}

platform::Status CumulaneSparkClient::DetailWorkspace() { return cli::DetailWorkspace(Base); }

platform::Status CumulaneSparkClient::GetClientVersion() {
  logging::Infof("start Get Version");
  auto answer = Base.Client->GetClientVersion(Base.AppVersion);
  if (!answer) {
    logging::Errorf("{}", answer.error().Message());
    return std::unexpected(answer.error());
  }
  // The answer is shown as any service text is: cut, its secret values masked.
  const std::string version = utils::ShownBody(*answer);
  console::Plain(fmt::format("Client Version: {}\n", version));
  // The document takes the same shortened and masked text as the screen, and is built just when
  // the client keeps documents.
  if (Base.Client->KeepDocuments)
    Base.Client->LastDocument = platform::JsonDocument::Of(VersionDocument{version});
  return {};
}

}  // namespace spark
