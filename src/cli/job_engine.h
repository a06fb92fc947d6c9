// The job engine as a table: submit, status, details, kill and list of the runs of an engine
// whose service actions follow one pattern, written once. An engine gives its action names,
// its records, how its submission fills the request, its own detail rows and its list columns.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/engine_client.h"
#include "cli/job_runs.h"
#include "cli/list.h"
#include "cli/workspace.h"
#include "platform/console.h"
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

// E describes the engine:
//   Submission, StartRequest, StartAnswer, GetAnswer, Run (the Data of GetAnswer)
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
    E::Fill(request, *Submit);
    auto answer = Base.Client->template Call<typename E::StartAnswer>(
        E::kActions.start, request, {.print_body = true, .decoded = {}});
    if (!answer) return std::unexpected(answer.error());
    platform::console::Plain("result:  " + platform::GoTextRef(*answer, utils::ShownBody) + "\n");
    const auto& run = answer->Data;
    this->SubmittedRunId = run.JobRunId;
    ShowSubmittedRun(run, E::Parameters(run), {});
    return {};
  }

  platform::Status GetJobRun() override {
    platform::console::Plain(fmt::format("Detail JobRunId: 【{}】\n", Submit->TargetJrId));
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

  platform::Status ListJobRuns() override { return ListRuns(Base, E::List(), Submit->MaxResults); }

  platform::Status DetailWorkspace() override { return cli::DetailWorkspace(Base); }

  std::optional<RunPoll> RunPoller() override {
    return [this](const std::string& run_id) -> platform::Result<std::string> {
      auto answer = Base.Client->template Call<typename E::GetAnswer>(
          E::kActions.get, TargetRunRequest(Base, run_id));
      if (!answer) return std::unexpected(answer.error());
      return answer->Data.State;
    };
  }
};

}  // namespace cli
