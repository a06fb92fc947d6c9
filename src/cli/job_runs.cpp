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

KillOutcome cancelOne(utils::BaseClient& base, std::string_view action, std::string_view job_type,
                      const MatchedRun& run) {
  if (isFinal(run)) {
    std::string message = fmt::format("not sent: the run has already ended ({})", run.state);
    platform::console::PlainF("Kill JobRunId: 【{}】 {}\n", run.id, message);
    return {run.id, "Ended", message};
  }
  if (!CarriableRunId(run.id)) {
    // Whatever the id holds stays on its one line.
    const std::string shown = platform::console::VisibleCell(utils::ShownBody(run.id));
    logging::Errorf("Kill JobRunId: 【{}】 {}", shown, kUncarriableRunId);
    platform::console::RedF("Kill JobRunId: 【{}】 {}", shown, kUncarriableRunId);
    return {run.id, "Refused", std::string(kUncarriableRunId)};
  }
  auto request = CancelRequestOfRun(base.Connection->WorkspaceId, run.id, job_type);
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

// "this 1 run", "these 3 runs".
std::string theseRuns(std::int64_t count) {
  return count == 1 ? std::string("this 1 run") : fmt::format("these {} runs", count);
}

// "1 matching run is", "3 matching runs are", "no matching run is".
std::string liveMatches(std::int64_t count) {
  if (count == 0) return "no matching run is";
  return count == 1 ? std::string("1 matching run is") : fmt::format("{} matching runs are", count);
}

}  // namespace

platform::Status KillMatching(utils::BaseClient& base, std::string_view action,
                              std::string_view job_type, const std::vector<MatchedRun>& runs,
                              const ListOptions& options) {
  const std::int64_t live =
      std::ranges::count_if(runs, [](const MatchedRun& run) { return !isFinal(run); });
  // The count the operator saw in a preview binds the cancel: runs that appeared since, or
  // ended, are a different set from the one agreed to.
  if (options.expect && *options.expect != live) {
    std::string message = fmt::format("nothing cancelled: --expect {}, but {} still live",
                                      *options.expect, liveMatches(live));
    logging::Errorf("{}", message);
    return platform::Fail(std::move(message));
  }
  if (!options.yes) {
    platform::console::Plain(
        live == 0 ? std::string("nothing cancelled: none of the matching runs is still live\n")
                  : fmt::format("nothing cancelled: add --yes --expect {} to cancel {}\n", live,
                                theseRuns(live)));
    return {};
  }
  std::vector<KillOutcome> outcomes;
  for (const MatchedRun& run : runs) outcomes.push_back(cancelOne(base, action, job_type, run));
  writeOutcomes(*base.Client, outcomes);
  const std::int64_t refused = std::ranges::count_if(
      outcomes, [](const KillOutcome& outcome) { return outcome.Outcome == "Refused"; });
  if (refused == 0) return {};
  const std::int64_t total = std::ssize(outcomes);
  return platform::Fail(fmt::format("{} of {} {} {} refused", refused, total,
                                    total == 1 ? "cancel" : "cancels",
                                    refused == 1 ? "was" : "were"));
}

}  // namespace cli
