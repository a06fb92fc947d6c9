/*
 * Cancels job runs and builds the request that names a single run. A cancel takes one of two
 * paths: CancelRuns sends the target text whole in one call and passes a failed call straight
 * back, while KillMatching takes runs already matched by a list and handles them one at a time. On
 * that second path each run yields a KillOutcome, and the collected outcomes feed both the
 * script's document and the final status.
 */
#include "cli/job_runs.h"

#include <fmt/format.h>

#include <algorithm>

#include "cli/requests.h"
#include "cli/wait.h"
#include "platform/json_out.h"

namespace cli {

datas::GetJobRunRequest TargetRunRequest(const utils::BaseClient& base, std::string_view target) {
  datas::GetJobRunRequest request;
  request.WorkspaceId = base.Connection->WorkspaceId;
  request.JobRunId = target;
  return request;
}

platform::Status CancelRuns(utils::BaseClient& base, std::string_view action,
                            const std::string& target, std::string_view job_type) {
  auto request = CancelRequest(base.Connection->WorkspaceId, target, job_type);
  auto answer = base.Client->Call<datas::HttpResponse>(action, request);
  if (!answer) return std::unexpected(answer.error());
  platform::console::GreenF("Kill JobRunId: 【{}】 Success", target);
  return {};
}

namespace {

// How one run of a bulk cancel went, as a script reads it.
struct KillOutcome {
  std::string JobRunId;
  std::string Outcome;  // "Cancelled", "Refused" or "Ended" (not sent)
  std::string Message;

  static constexpr auto Fields() {
    return platform::Table<KillOutcome>(platform::Field("JobRunId", &KillOutcome::JobRunId),
                                        platform::Field("Outcome", &KillOutcome::Outcome),
                                        platform::Field("Message", &KillOutcome::Message));
  }
};

// A state for which ExitStatusOfState gives no value counts as live, so its cancel is sent.
bool isFinal(const MatchedRun& run) { return ExitStatusOfState(run.state).has_value(); }

// ListRuns turns the list's own document off when a confirmed bulk cancel follows, so this one
// takes its place on standard output.
void writeOutcomes(utils::Client& client, const std::vector<KillOutcome>& outcomes) {
  if (!client.KeepDocuments) return;
  platform::JsonOut out(platform::console::DocumentPiece, /*mask=*/true);
  platform::WriteJson(out, outcomes);
  out.Raw('\n');
  // A refused write is on record for the exit status.
  out.Flush();
  client.LastDocument = platform::JsonDocument::Written();
}

// A failed call becomes a "Refused" outcome instead of an error return, so the loop in
// KillMatching goes on to the remaining runs.
KillOutcome cancelOne(utils::BaseClient& base, std::string_view action, std::string_view job_type,
                      const MatchedRun& run) {
  // The state is the one the list showed and is not asked for again; a run that ended since then
  // is still sent.
  if (isFinal(run)) {
    std::string message = fmt::format("not sent: the run has already ended ({})", run.state);
    platform::console::Plain(fmt::format("Kill JobRunId: 【{}】 {}\n", run.id, message));
    return {run.id, "Ended", message};
  }
  auto request = CancelRequest(base.Connection->WorkspaceId, run.id, job_type);
  auto answer = base.Client->Call<datas::HttpResponse>(action, request);
  if (!answer) {
    std::string reason = answer.error().Message();
    logging::Infof("Kill JobRunId: 【{}】 Failed, Reason:【{}】", run.id, reason);
    platform::console::RedF("Kill JobRunId: 【{}】 Failed, Reason:【{}】", run.id, reason);
    return {run.id, "Refused", reason};
  }
  platform::console::GreenF("Kill JobRunId: 【{}】 Success", run.id);
  return {run.id, "Cancelled", ""};
}

}  // namespace

platform::Status KillMatching(utils::BaseClient& base, std::string_view action,
                              std::string_view job_type, const std::vector<MatchedRun>& runs,
                              bool yes) {
  if (!yes) {
    // Only live runs are counted: with five matches of which two have ended, the message speaks of
    // 3 runs.
    auto live = std::ranges::count_if(runs, [](const MatchedRun& run) { return !isFinal(run); });
    platform::console::Plain(
        live == 0 ? std::string("nothing cancelled: none of the matching runs is still live\n")
                  : fmt::format("nothing cancelled: add --yes to cancel these {} runs\n", live));
    return {};
  }
  std::vector<KillOutcome> outcomes;
  for (const MatchedRun& run : runs) outcomes.push_back(cancelOne(base, action, job_type, run));
  writeOutcomes(*base.Client, outcomes);
  // "Ended" outcomes are no failure, so a list of runs that had all ended, or an empty one,
  // succeeds.
  auto refused = std::ranges::count_if(
      outcomes, [](const KillOutcome& outcome) { return outcome.Outcome == "Refused"; });
  if (refused == 0) return {};
  return platform::Fail(
      fmt::format("{} of {} cancels were refused", refused, std::ssize(outcomes)));
}

}  // namespace cli
