// Waiting for a job run's end, for scripts and schedulers: polls with growing pauses, rides
// out a busy or unreachable service for a while, stops on an interrupt or at the time limit,
// and turns how the run ended into the exit status.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/script_options.h"
#include "platform/error.h"
#include "utils/client.h"

namespace cli {

using SteadyClock = std::chrono::steady_clock;

// Exit statuses beyond 0 and 1.
inline constexpr int kExitRunFailed = 2;
inline constexpr int kExitRunStopped = 3;
inline constexpr int kExitTimedOut = 124;

// The exit status of a final state: 0 succeeded, 2 failed, 3 cancelled, killed, stopped or
// suspended, in any letter case; nothing for a state that is not final or not known.
std::optional<int> ExitStatusOfState(std::string_view state);

// The pauses between polls: the first as asked, each next one half as long again, up to
// 30 s, each moved by up to a tenth either way so that many waiting clients spread out.
class PollPacer {
 public:
  explicit PollPacer(std::chrono::milliseconds first);
  std::chrono::milliseconds Next();

 private:
  double next_ms_;
  unsigned seed_;
};
inline constexpr std::chrono::milliseconds kLongestPause{30'000};
// How long a waiting client keeps trying through nothing but transient failures.
inline constexpr std::chrono::minutes kTransientPatience{5};
// The bound of one request while waiting, so that a silent service counts as a failure.
inline constexpr std::chrono::seconds kPollRequestTimeout{30};

// Fetches the state of the run.
using RunPoll = std::function<platform::Result<std::string>(const std::string& run_id)>;

// Follows one run: each Poll asks for its state once, prints a line when the state changed,
// and says whether it has ended (with the exit status it asks for).
class RunWatcher {
 public:
  RunWatcher(utils::Client& client, const ScriptOptions& options, std::string run_id, RunPoll poll);

  // A final state's exit status; nothing while the run goes on or the service failed in a
  // way that may pass (then the next poll is later); an error for a definite refusal, or for
  // transient failures that lasted too long.
  platform::Result<std::optional<int>> Poll();
  SteadyClock::time_point Due() const { return due_; }
  const std::string& RunId() const { return run_id_; }
  // Whether the last poll failed in a way that may pass, and its error.
  const std::optional<platform::Error>& LastTransient() const { return last_transient_; }

 private:
  utils::Client& client_;
  std::string run_id_;
  RunPoll poll_;
  PollPacer pacer_;
  SteadyClock::time_point due_;
  std::optional<std::string> state_;
  bool told_unknown_ = false;
  std::optional<SteadyClock::time_point> failing_since_;
  std::optional<platform::Error> last_transient_;
};

// Waits for the run's end: its exit status, 124 at the time limit, 130 or 143 on SIGINT or
// SIGTERM (the run goes on untouched in both); an error as any failed action.
platform::Result<int> WaitForRun(utils::Client& client, const ScriptOptions& options,
                                 const std::string& run_id, const RunPoll& poll);

// Says that the wait was stopped by SIGINT or SIGTERM and the run goes on; the exit status
// 130 or 143.
int ReportInterrupted(std::string_view run_id);

// Says that the time limit ran out and the run was left as it is; the exit status 124.
int ReportTimedOut(const ScriptOptions& options, std::string_view run_id);

}  // namespace cli
