// The job-run pieces the Spark, Flink and Ray engines share: what a submission and a run's
// details print, the state line, the cancel of several runs, and the request and log record
// of one run's details.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/list.h"
#include "cli/run_filter.h"
#include "cli/tables.h"
#include "datas/common.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/record.h"
#include "utils/client.h"
#include "utils/util.h"

namespace cli {

// The request for the run the command line names.
datas::GetJobRunRequest TargetRunRequest(const utils::BaseClient& base, std::string_view target);

// Logs the decoded details answer as "result: %v" before its Code is judged.
template <class Rsp>
utils::CallHooks<Rsp> LogResult() {
  utils::CallHooks<Rsp> hooks;
  hooks.decoded = [](const Rsp& answer) {
    logging::Infof("result: {}",
                   platform::GoTextRef(utils::MaskedRecord(answer), utils::ShownBody));
  };
  return hooks;
}

// "Get JobRunId: 【id】 Status: 【state】" for the named run.
template <class Rsp>
platform::Status ShowRunState(utils::BaseClient& base, std::string_view action,
                              const std::string& target) {
  auto answer = base.Client->Call<Rsp>(action, TargetRunRequest(base, target));
  if (!answer) return std::unexpected(answer.error());
  platform::console::GreenF("Get JobRunId: 【{}】 Status: 【{}】\n", target,
                            utils::ShownBody(answer->Data.State));
  return {};
}

// An accepted submission must name its run: without the id nothing can follow, wait for or
// cancel it, so an answer without one is a failure, shown with the (cut, masked) answer.
template <class Answer>
platform::Status RequireRunId(const Answer& answer) {
  if (!answer.Data.JobRunId.empty()) return {};
  std::string shown = utils::ShownBody(platform::ToJson(answer));
  logging::Errorf("the submission's answer names no JobRunId: {}", shown);
  return platform::Fail("the service accepted the submission but named no JobRunId, rsp body: " +
                        shown);
}

using AttributeRow = std::pair<std::string_view, std::string_view>;

// The service's copy of the submission, as one line under the attribute table.
template <class Parameters>
void printSubmitParameters(const Parameters& parameters) {
  platform::console::PlainF("  提交参数  |  {}\n",
                            utils::MaskedRequestBody(platform::ToJson(parameters)));
}

// The green line of an accepted submission, the run's attribute table (the engine's own rows
// last) and the submission as the service recorded it.
template <class Run, class Parameters>
void ShowSubmittedRun(const Run& run, const Parameters& parameters,
                      std::initializer_list<AttributeRow> own) {
  platform::console::GreenF("作业提交成功, JobRunId: {}", run.JobRunId);
  std::vector<AttributeRow> rows = {{"作业ID", run.JobRunId},
                                    {"作业名称", run.Name},
                                    {"WorkSpace", run.WorkspaceId},
                                    {"WebUi地址", run.WebUI}};
  rows.insert(rows.end(), own);
  AttributeTable(rows, /*outer_borders=*/true, /*wrap=*/true);
  printSubmitParameters(parameters);
}

// The details table of a run of Spark, Flink or Ray: who and when, the web address, the
// engine's own rows (its log's address), then the release and the resources it took (the GPU
// row where the engine's run has one).
template <class Run>
bool RunDetailTable(const Run& run, const std::vector<AttributeRow>& own) {
  std::vector<AttributeRow> rows = {{"作业ID", run.JobRunId},       {"作业名称", run.Name},
                                    {"WorkSpace", run.WorkspaceId}, {"状态", run.State},
                                    {"提交时间", run.SubmitTime},   {"开始时间", run.StartTime},
                                    {"结束时间", run.EndTime},      {"WebUi地址", run.WebUI}};
  rows.insert(rows.end(), own.begin(), own.end());
  const std::string cu = std::to_string(run.ResourceUsage);
  rows.insert(rows.end(), {{"版本", run.ReleaseVersion}, {"CU最大资源占用", cu}});
  std::string gpu;
  if constexpr (requires { run.GpuResourceUsage; }) {
    gpu = std::to_string(run.GpuResourceUsage);
    rows.emplace_back("GPU最大资源占用", gpu);
  }
  return AttributeTable(rows, /*outer_borders=*/false, /*wrap=*/false);
}

// A run's details table and the submission it echoes.
template <class Run, class Parameters>
void ShowRunDetail(const Run& run, const Parameters& parameters,
                   const std::vector<AttributeRow>& own) {
  RunDetailTable(run, own);
  printSubmitParameters(parameters);
}

// Cancels every run of a comma-separated target in one request.
platform::Status CancelRuns(utils::BaseClient& base, std::string_view action,
                            const std::string& target, std::string_view job_type);

// A run a filtered list matched, as the list showed it.
struct MatchedRun {
  std::string id;
  std::string state;
};

// Without `yes`, says what a bulk cancel would send and sends nothing; with it, cancels each
// matched run still live in a request of its own, one line per run, and fails when any
// cancel was refused (an id no request can carry is refused unsent). With `expect`, nothing
// is sent and it fails unless exactly that many matched runs are still live. For a script,
// the outcomes are the document.
platform::Status KillMatching(utils::BaseClient& base, std::string_view action,
                              std::string_view job_type, const std::vector<MatchedRun>& runs,
                              const ListOptions& options);

// The job-run list of Spark, Flink and Ray: up to `max_results` of the workspace's runs, the
// ones the filter keeps when one is given, and the bulk cancel of those.
template <class Row>
platform::Status ListRuns(utils::BaseClient& base, const ListShape<Row>& shape,
                          std::int64_t max_results, const ListOptions& options) {
  logging::Infof("start listing job run");
  datas::ListJobRunsRequest request;
  request.WorkspaceId = base.Connection->WorkspaceId;
  request.MaxResults = max_results;
  if (!options.filter.Active()) return ShowList<Row, "JobRuns">(base, shape, request);
  RunFilter filter = options.filter;
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  if (auto ready = filter.Prepare(base.Connection->ServiceTimeZone, now); !ready) return ready;
  std::vector<MatchedRun> matched;
  ListWatch<Row> watch{
      .filter = &filter,
      .start = [&] { matched.clear(); },
      .shown =
          [&](const Row& row) {
            RunFacts facts = shape.facts(row);
            matched.push_back({std::string(facts.id), std::string(facts.state)});
          },
      // The outcomes of the cancels are a bulk cancel's document.
      .document = !(options.kill_matching && options.yes),
  };
  if (auto shown = ShowList<Row, "JobRuns">(base, shape, request, watch); !shown) return shown;
  if (!options.kill_matching) return {};
  return KillMatching(base, shape.cancel_action, shape.job_type, matched, options);
}

}  // namespace cli
