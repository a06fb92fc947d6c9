// The job engine as a table: submit, status, details, kill and list of the runs of an engine
// whose service actions follow one pattern, written once. An engine gives its action names,
// its records, how its submission fills the request, its own detail rows and its list columns.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli/console_output.h"
#include "cli/engine_client.h"
#include "cli/events.h"
#include "cli/idempotency.h"
#include "cli/job_runs.h"
#include "cli/keyed_runs.h"
#include "cli/list.h"
#include "cli/requests.h"
#include "cli/rerun.h"
#include "cli/workspace_report.h"
#include "datas/engines.h"
#include "datas/run_records.h"
#include "platform/console.h"
#include "platform/lang.h"
#include "platform/record.h"

namespace cli {

// The service actions on one engine's runs, and the job type its cancel names.
struct RunActions {
  std::string_view start;
  std::string_view get;
  std::string_view cancel;
  std::string_view list;
  std::string_view job_type;
};

// The actions of a job engine, from its row of datas/engines.h.
constexpr RunActions RunActionsOf(datas::JobEngine engine) {
  const datas::JobEngineFacts& facts = datas::FactsOf(engine);
  return {facts.actions.start, facts.actions.get, facts.actions.cancel, facts.actions.list,
          facts.name};
}

// What an engine's traits hold when its runs follow the job-run pattern: its records, its
// actions, its log address row and its list columns all follow from its submission record S
// (datas/run_records.h). The engine adds kRelease and Fill.
template <class Submit, datas::JobSubmission S>
struct JobRuns {
  using Submission = Submit;
  using StartRequest = datas::StartRunRequest<S>;
  using StartAnswer = datas::Envelope<datas::SubmittedRun<S>>;
  using GetAnswer = datas::Envelope<datas::RunOf<S>>;
  using Run = datas::RunOf<S>;
  static constexpr RunActions kActions = RunActionsOf(S::kEngine);

  static const S& Parameters(const auto& run) { return run.Submission; }

  // The address of the run's log, under the key its record gives it ("FlinkLog地址"); the
  // language is the process's, so the label is made once.
  static std::vector<AttributeRow> DetailRows(const Run& run) {
    static const std::string label = platform::lang::Format("{}地址", S::kLogKey);
    return {{label, run.Log}};
  }

  static const ListShape<Run>& List() {
    static const ListShape<Run> shape{
        .action = kActions.list,
        .header = S::kGpus ? std::string_view(kGpuHeader) : kGpuHeader.substr(0, kHeaderLength),
        .rule = S::kGpus ? std::string_view(kGpuRule) : kGpuRule.substr(0, kRuleLength),
        .failure_log = {},
        .heading = RunListHeading,
        .cells =
            [](const Run& run, std::int64_t number, std::vector<std::string>& cells) {
              SetCells(cells, {std::to_string(number), run.JobRunId, run.Name, run.State,
                               run.SubmitTime, run.StartTime, run.EndTime, run.ReleaseVersion,
                               std::to_string(run.ResourceUsage)});
              if constexpr (S::kGpus) cells.push_back(std::to_string(run.GpuResourceUsage));
            },
        .facts = [](const Run& run) -> RunFacts {
          return {run.JobRunId, run.Name, run.State, run.SubmitTime};
        },
        .cancel_action = kActions.cancel,
        .job_type = kActions.job_type,
    };
    return shape;
  }

 private:
  // The columns of a run list; the last one only for engines whose runs report GPUs.
  static constexpr std::string_view kGpuHeader =
      "ID\tJobId\tJobName\tAppStatus\tSubmitTime\tStartTime\tEndTime\tReleaseVersion\t"
      "ResourceUsage\tGpuResourceUsage\t";
  static constexpr std::size_t kHeaderLength = kGpuHeader.size() - sizeof "GpuResourceUsage\t" + 1;
  static constexpr std::string_view kGpuRule =
      "----\t-----\t--------\t-------\t---------\t----------\t------\t--------------\t"
      "--------------\t--------------\t";
  static constexpr std::size_t kRuleLength = kGpuRule.size() - sizeof "--------------\t" + 1;
};

// E describes the engine:
//   Submission, StartRequest, StartAnswer, GetAnswer, Run (the Data of GetAnswer): from
//   JobRuns for an engine of the job-run pattern, as the rest below but kRelease and Fill
//   static constexpr RunActions kActions; static constexpr std::string_view kRelease
//   static void Fill(StartRequest&, const Submission&)   the engine's own part of a submission
//   static const auto& Parameters(const R&)              the submission echoed in a run record
//   static std::vector<AttributeRow> DetailRows(const Run&)  rows after the web address
//   static const ListShape<Run>& List()                  the list's columns
template <class E>
class JobEngineClient : public EngineClient<typename E::Submission> {
 public:
  using EngineClient<typename E::Submission>::EngineClient;
  using EngineClient<typename E::Submission>::Base;
  using EngineClient<typename E::Submission>::Submit;

  platform::Status SubmitAndPoll() override {
    const auto& connection = *Base.Connection;
    typename E::StartRequest request;
    request.WorkspaceId = connection.WorkspaceId;
    request.AccessKeyId = connection.AccessKeyId;
    request.AccessKeySecret = connection.AccessKeySecret;
    request.ReleaseVersion = E::kRelease;
    if (this->Script.rerun) {
      auto release = rerunOnto(*this->Script.rerun);
      if (!release) return std::unexpected(release.error());
      if (!release->empty()) request.ReleaseVersion = *release;
    }
    E::Fill(request, *Submit);
    KeyOptions& key = this->Lists.key;
    std::optional<KeyedRunList<Submitted>> keyed;
    std::optional<KeyLook> look;
    const std::string entry = key.Active() ? KeySetting(kEngine, *key.key) : std::string();
    const KeySubject subject{&key, request.Submission.Name, entry, connection.ServiceTimeZone};
    if (key.Active()) {
      datas::Strings& settings = KeySettingsOf(request.Submission);
      if (auto ready = PrepareKeyedSubmission(kEngine, request.Submission.Name, settings); !ready) {
        return ready;
      }
      if (!settings) settings.emplace();
      settings->push_back(entry);
      // A dry run shows the submission as it would go, with its key; it looks for nothing.
      if (!this->Script.dry_run) {
        keyed.emplace(Base, E::kActions.list, entry);
        auto looked = LookBeforeSubmitting(key, subject, keyed->Lister(), {});
        if (!looked) return std::unexpected(looked.error());
        if (looked->decision == KeyDecision::kReuse) return reuse(keyed->AnswerFor(looked->run_id));
        look = std::move(*looked);
      }
    }
    // An ending that hears no answer still names the run as it was sent.
    if (events::On()) events::Saw({}, request.Submission.Name);
    auto answer = Base.Client->template Call<typename E::StartAnswer>(
        E::kActions.start, request, {.body = cli::PrintBody, .decoded = {}});
    if (!answer) return std::unexpected(answer.error());
    if (auto named = RequireRunId(*answer); !named) return named;
    show(*answer);
    if (look) {
      // The submission's answer stays the document.
      platform::JsonDocument document = Base.Client->LastDocument;
      LookAfterSubmitting(subject, answer->Data.JobRunId, *look, keyed->Lister(), {});
      Base.Client->LastDocument = std::move(document);
    }
    return {};
  }

  platform::Status GetJobRun() override {
    platform::console::PlainF("Detail JobRunId: 【{}】\n", Submit->TargetJrId);
    auto answer = Base.Client->Call(E::kActions.get, TargetRunRequest(Base, Submit->TargetJrId),
                                    LogResult<typename E::GetAnswer>());
    if (!answer) return std::unexpected(answer.error());
    const auto& run = answer->Data;
    ShowRunDetail(run, E::Parameters(run), E::DetailRows(run));
    return {};
  }

  platform::Status GetJobRunState() override {
    return ShowRunState<typename E::GetAnswer>(Base, E::kActions.get, Submit->TargetJrId);
  }

  platform::Status CancelJobRun() override {
    return CancelRuns(Base, E::kActions.cancel, Submit->TargetJrId, E::kActions.job_type);
  }

  platform::Status ListJobRuns() override {
    return ListRuns(Base, E::List(), Submit->MaxResults, this->Lists);
  }

  platform::Status DetailWorkspace() override { return cli::DetailWorkspace(Base); }

  std::optional<RunCancel> RunCanceller() override {
    return [this](const std::string& run_id) -> platform::Status {
      auto request = CancelRequestOfRun(Base.Connection->WorkspaceId, run_id, E::kActions.job_type);
      auto answer = Base.Client->template Call<datas::HttpResponse>(E::kActions.cancel, request);
      if (!answer) return std::unexpected(answer.error());
      return {};
    };
  }

  std::optional<RunPoll> RunPoller() override {
    return [this](const std::string& run_id) -> platform::Result<RunView> {
      auto answer = Base.Client->template Call<typename E::GetAnswer>(
          E::kActions.get, TargetRunRequest(Base, run_id));
      if (!answer) return std::unexpected(answer.error());
      return ViewOfRun(std::move(answer->Data));
    };
  }

  platform::Result<std::vector<JobEntry>> EarlierJob(const std::string& run_id) override {
    auto earlier = fetchEarlier(run_id);
    if (!earlier) return std::unexpected(earlier.error());
    auto submission = E::Parameters(earlier->Data);
    if constexpr (requires { E::AsGiven(submission); }) E::AsGiven(submission);
    return JobOfSubmission<typename E::Submission>(
        submission, [](auto& s) -> auto& { return E::Record(s); }, "run " + run_id);
  }

 private:
  using Submitted =
      std::remove_cvref_t<decltype(std::declval<typename E::StartRequest>().Submission)>;
  static constexpr datas::JobEngine kEngine = Submitted::kEngine;

  void show(const typename E::StartAnswer& answer) {
    platform::console::Plain(
        "result:  " + platform::GoTextRef(utils::MaskedRecord(answer), utils::ShownBody) + "\n");
    const auto& run = answer.Data;
    this->SubmittedRunId = run.JobRunId;
    this->SubmittedRun = ViewOfRun(run);
    ShowSubmittedRun(run, E::Parameters(run), {});
  }

  // The run found carrying the key is this submission's: shown as its answer would be.
  platform::Status reuse(const typename E::StartAnswer& answer) {
    PrintBody(platform::ToJson(answer));
    show(answer);
    if (Base.Client->KeepDocuments) {
      Base.Client->LastDocument = platform::JsonDocument::Of(
          ReusedRun<std::remove_cvref_t<decltype(answer.Data)>>{{answer.Data}});
    }
    return {};
  }

  platform::Result<typename E::GetAnswer> fetchEarlier(const std::string& run_id) {
    return FetchEarlierRun(Base, [&] {
      return Base.Client->template Call<typename E::GetAnswer>(
          E::kActions.get, TargetRunRequest(Base, run_id), LogResult<typename E::GetAnswer>());
    });
  }

  // The command line's submission becomes the earlier run's, with the fields the command
  // line sets over it, checked whole; the earlier run's release.
  platform::Result<std::string> rerunOnto(const std::string& run_id) {
    auto earlier = fetchEarlier(run_id);
    if (!earlier) return std::unexpected(earlier.error());
    auto merged = E::Parameters(earlier->Data);
    using Record = std::remove_cvref_t<decltype(merged)>;
    if (auto kept = RequireSubmission(merged, run_id, Record::kRecordKey); !kept) {
      return std::unexpected(kept.error());
    }
    if constexpr (requires { E::AsGiven(merged); }) E::AsGiven(merged);
    const typename E::Submission unset;
    OverlayGiven(merged, E::Record(*Submit), E::Record(unset));
    E::Record(*Submit) = merged;
    if (auto valid = Submit->Valid(); !valid) return std::unexpected(valid.error());
    return earlier->Data.ReleaseVersion;
  }
};

}  // namespace cli
