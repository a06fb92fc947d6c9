// Waiting for a job run's end, for scripts and schedulers: polls with growing pauses, rides
// out a busy or unreachable service for a while, stops on an interrupt or at the time limit,
// and turns how the run ended into the exit status.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "cli/script_options.h"
#include "platform/error.h"
#include "platform/json_document.h"
#include "platform/signals.h"
#include "utils/client.h"

namespace cli {

using SteadyClock = std::chrono::steady_clock;

// Exit statuses beyond 0 and 1.
inline constexpr int kExitRunFailed = 2;
inline constexpr int kExitRunStopped = 3;
inline constexpr int kExitTimedOut = 124;
// A submission went out and no answer came: the service may have started the run.
inline constexpr int kExitUnknownOutcome = 4;
inline constexpr std::string_view kUnknownOutcomeMessage =
    "the service may have accepted this submission: look with --list before submitting again";
// This process's submission was accepted, and its wait failed: the run exists, how it ends is
// not known. Kept apart from 1, which says nothing was started.
inline constexpr int kExitWaitFailed = 5;
// The word of the wait in its red line, where an action's word stands in the others.
inline constexpr std::string_view kWaitWord = "WAIT";

// The exit status of a final state: 0 succeeded, 2 failed, 3 cancelled, killed, stopped or
// suspended, in any letter case; nothing for a state that is not final or not known.
std::optional<int> ExitStatusOfState(std::string_view state);
// A state the wait knows, final or on its way, in any letter case.
bool IsKnownRunState(std::string_view state);

// How a waited run ended, as the exit status and a script's document say it.
struct RunEnd {
  int exit_status = 0;
  // "succeeded", "failed", "cancelled", "timed-out", "interrupted", "unknown-outcome",
  // "wait-failed" or "error".
  std::string_view reason = "succeeded";
  std::string message;
};

// The reason a final state's exit status names.
std::string_view ReasonOfExitStatus(int exit_status);

// The members that close a run's document: the "Ending" object
// {"ExitStatus":N,"Reason":"...","Message":"..."}, after the run's id when the document holds
// no record of the run.
std::string EndingMembers(const platform::JsonDocument& document, std::string_view run_id,
                          const RunEnd& end);

// The pauses between polls: the first as asked, each next one half as long again, up to
// 30 s (or the first, when that is longer), each but the first moved by up to a tenth either
// way so that many waiting clients spread out.
class PollPacer {
 public:
  explicit PollPacer(std::chrono::milliseconds first);
  std::chrono::milliseconds Next();

 private:
  double next_ms_;
  double longest_ms_;
  bool first_ = true;
  unsigned seed_;
};
inline constexpr std::chrono::milliseconds kLongestPause{30'000};
// The longest pause a Retry-After may ask for.
inline constexpr std::chrono::milliseconds kLongestRetryAfter{60'000};
// How long a waiting client keeps trying through nothing but transient failures.
inline constexpr std::chrono::minutes kTransientPatience{5};
// The bound of one request while waiting, so that a silent service counts as a failure.
inline constexpr std::chrono::seconds kPollRequestTimeout{30};

// What a poll reads of the run.
struct RunView {
  std::string JobRunId;
  std::string State;
  std::string EndTime;
  std::string ErrorReason;
  std::string Name;
};
template <class Run>
RunView ViewOfRun(const Run& run) {
  return {run.JobRunId, run.State, run.EndTime, run.ErrorReason, run.Name};
}
// A poll's answer is not kept: its strings move over, so a field of megabytes is not held
// twice while the run's document keeps a third copy.
template <class Run>
requires(!std::is_lvalue_reference_v<Run>) RunView ViewOfRun(Run&& run) {
  return {std::move(run.JobRunId), std::move(run.State), std::move(run.EndTime),
          std::move(run.ErrorReason), std::move(run.Name)};
}

// Fetches the run.
using RunPoll = std::function<platform::Result<RunView>(const std::string& run_id)>;
// Asks the service to cancel the run.
using RunCancel = std::function<platform::Status(const std::string& run_id)>;

// The limits of a request while waiting: a silent service is a failure after a while, and a
// busy answer is one whatever its body says. The run's own time limit still binds.
class WaitingLimits {
 public:
  explicit WaitingLimits(utils::Client& client);
  ~WaitingLimits();
  WaitingLimits(const WaitingLimits&) = delete;
  WaitingLimits& operator=(const WaitingLimits&) = delete;

 private:
  utils::Client& client_;
  utils::CallLimits saved_;
};

// Says on standard error (and in the log) that a transient failure is ridden out and when
// the next try comes.
// `attempt` counts the failures in a row, from 1.
void ReportRetry(std::string_view run_id, int attempt, std::chrono::milliseconds pause,
                 const platform::Error& error);

// Follows one run: each Poll asks for its state once, prints a line when the state changed,
// and says whether it has ended (with the exit status it asks for). With `announce`, the
// first state read is also shown as the state line of --status.
class RunWatcher {
 public:
  RunWatcher(utils::Client& client, const ScriptOptions& options, std::string run_id, RunPoll poll,
             bool announce = false);

  // How the run ended; nothing while the run goes on or the service failed in a way that may
  // pass (then the next poll is later); an error for a definite refusal, or for transient
  // failures that lasted too long.
  platform::Result<std::optional<RunEnd>> Poll();
  SteadyClock::time_point Due() const { return due_; }
  const std::string& RunId() const { return run_id_; }
  // Whether the last poll failed in a way that may pass, and its error.
  const std::optional<platform::Error>& LastTransient() const { return last_transient_; }

 private:
  platform::Result<RunView> read();
  platform::Result<std::optional<RunEnd>> transient(const platform::Error& error,
                                                    std::chrono::milliseconds pause);
  std::optional<RunEnd> endedUnknown(const RunView& run);
  void showReason(const RunView& run, RunEnd& end);

  utils::Client& client_;
  std::string run_id_;
  RunPoll poll_;
  PollPacer pacer_;
  SteadyClock::time_point due_;
  std::optional<std::string> state_;
  bool announce_;
  bool told_unknown_ = false;
  std::optional<SteadyClock::time_point> failing_since_;
  int failures_ = 0;  // in a row
  std::optional<platform::Error> last_transient_;
};

// Waits for the run's end: its exit status, 124 at the time limit, 130 or 143 on SIGINT or
// SIGTERM (the run goes on untouched in both); an error as any failed action, and when
// standard output refuses a line (its reader has gone). With `announce`, the first read is
// the state line of --status, ridden out like every other.
// `held`, when given, is a channel its caller opened before the wait (so that a signal right
// after the run was named is not lost); a signal it takes stops the wait too.
platform::Result<RunEnd> WaitForRun(utils::Client& client, const ScriptOptions& options,
                                    const std::string& run_id, const RunPoll& poll,
                                    bool announce = false,
                                    platform::signals::Channel* held = nullptr);

// Says that the wait was stopped by SIGINT or SIGTERM and the run goes on (or, with
// --cancel-on-exit, is to be cancelled); the exit status 130 or 143.
RunEnd ReportInterrupted(const ScriptOptions& options, std::string_view run_id);

// Says that SIGINT or SIGTERM stopped a submission in flight: the request may have reached
// the service, which may have started the run; the exit status 130 or 143, the reason
// "unknown-outcome".
RunEnd ReportSubmissionStopped(std::string_view word);
// Says that SIGINT or SIGTERM came once the submission was accepted, with no wait to stop:
// the run goes on; the exit status 130 or 143.
RunEnd ReportStoppedAfterSubmission(std::string_view run_id);

// The bound of the one cancel request of --cancel-on-exit, made after the time limit passed.
inline constexpr std::chrono::seconds kCancelRequestTimeout{15};

// With --cancel-on-exit, after a wait that a signal or the time limit stopped: asks once for
// the run's cancel and says what the service answered; the exit status stays. A signal that
// comes meanwhile ends the program at once, as it would without a wait.
void CancelOnExit(utils::Client& client, const ScriptOptions& options, const std::string& run_id,
                  const RunCancel& cancel, RunEnd& end);

// Says that the wait for a submitted run failed (its polls refused, or failing past the
// retries) and that the run exists; the exit status 5.
RunEnd ReportWaitFailed(std::string_view run_id, const platform::Error& error);

// Whether the wait ended because standard output refused a line: nobody reads how it ends.
bool WaitHadNoReader(const platform::Error& error);

// Says that the time limit ran out and the run was left as it is; the exit status 124.
RunEnd ReportTimedOut(const ScriptOptions& options, std::string_view run_id);

}  // namespace cli
