#include "cli/wait.h"

#include <fmt/format.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <utility>

#include "logging/log.h"
#include "platform/console.h"
#include "platform/signals.h"

namespace cli {
namespace {

namespace console = platform::console;

struct FinalState {
  std::string_view name;
  int exit_status;
};
constexpr std::array<FinalState, 11> kFinalStates{{
    {"succeeded", 0},
    {"success", 0},
    {"finished", 0},
    {"completed", 0},
    {"failed", kExitRunFailed},
    {"error", kExitRunFailed},
    {"cancelled", kExitRunStopped},
    {"canceled", kExitRunStopped},
    {"killed", kExitRunStopped},
    {"stopped", kExitRunStopped},
    {"suspended", kExitRunStopped},
}};

// States of a run on its way: waited through without a note.
constexpr std::array<std::string_view, 14> kGoingStates{
    "submitted", "pending",  "queued",     "starting",  "running", "restarting", "cancelling",
    "canceling", "stopping", "suspending", "deploying", "created", "scheduled",  "initializing"};

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string localTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::array<char, 32> text{};
  std::size_t n = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text.data(), n);
}

std::string shown(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 != 0) return fmt::format("{}ms", duration.count());
  return fmt::format("{}s", duration.count() / 1000);
}

// The limits of a request while waiting: a silent service is a failure after a while, and a
// busy answer is one whatever its body says. The run's own time limit still binds.
class WaitingLimits {
 public:
  explicit WaitingLimits(utils::Client& client) : client_(client), saved_(client.Limits) {
    client.Limits.per_request = kPollRequestTimeout;
    client.Limits.busy_is_error = true;
  }
  ~WaitingLimits() { client_.Limits = saved_; }
  WaitingLimits(const WaitingLimits&) = delete;
  WaitingLimits& operator=(const WaitingLimits&) = delete;

 private:
  utils::Client& client_;
  utils::CallLimits saved_;
};

}  // namespace

std::optional<int> ExitStatusOfState(std::string_view state) {
  for (const FinalState& final_state : kFinalStates) {
    if (sameIgnoringCase(state, final_state.name)) return final_state.exit_status;
  }
  return std::nullopt;
}

PollPacer::PollPacer(std::chrono::milliseconds first)
    : next_ms_(static_cast<double>(first.count())),
      seed_(static_cast<unsigned>(SteadyClock::now().time_since_epoch().count())) {}

std::chrono::milliseconds PollPacer::Next() {
  seed_ = seed_ * 1103515245U + 12345U;
  double jitter = (static_cast<double>((seed_ >> 16) % 2001) - 1000.0) / 10000.0;  // ±10%
  double pause =
      std::clamp(next_ms_ * (1.0 + jitter), static_cast<double>(kMinPollInterval.count()),
                 static_cast<double>(kLongestPause.count()));
  next_ms_ = std::min(next_ms_ * 1.5, static_cast<double>(kLongestPause.count()));
  return std::chrono::milliseconds(static_cast<std::int64_t>(pause));
}

RunWatcher::RunWatcher(utils::Client& client, const ScriptOptions& options, std::string run_id,
                       RunPoll poll)
    : client_(client),
      run_id_(std::move(run_id)),
      poll_(std::move(poll)),
      pacer_(options.poll_interval),
      due_(SteadyClock::now()) {}

platform::Result<std::optional<int>> RunWatcher::Poll() {
  platform::Result<std::string> state = [&] {
    WaitingLimits limits(client_);
    return poll_(run_id_);
  }();
  due_ = SteadyClock::now() + pacer_.Next();
  if (!state) {
    if (state.error().Kind() != platform::ErrorKind::kTransient) {
      return std::unexpected(state.error());
    }
    auto now = SteadyClock::now();
    if (!failing_since_) failing_since_ = now;
    last_transient_ = state.error();
    if (now - *failing_since_ >= kTransientPatience) {
      logging::Errorf("JobRunId: {}: the service failed for {} minutes in a row; giving up",
                      run_id_, kTransientPatience.count());
      return std::unexpected(state.error());
    }
    logging::Warnf("JobRunId: {}: polling failed, trying again: {}", run_id_,
                   state.error().Message());
    return std::optional<int>{};
  }
  failing_since_.reset();
  last_transient_.reset();
  // A state of megabytes is shown and logged as any service text is: cut and masked.
  *state = utils::ShownBody(*state);
  if (state_ != *state) {
    state_ = *state;
    console::GreenF("Wait JobRunId: 【{}】 Status: 【{}】 Time: 【{}】", run_id_, *state,
                    localTime());
  }
  std::optional<int> exit_status = ExitStatusOfState(*state);
  if (!exit_status) {
    bool known = std::ranges::any_of(
        kGoingStates, [&](std::string_view going) { return sameIgnoringCase(*state, going); });
    if (!known && !told_unknown_) {
      logging::Warnf("JobRunId: {}: the state \"{}\" is unknown; taken as not final, waiting on",
                     run_id_, *state);
      told_unknown_ = true;
    }
    return std::optional<int>{};
  }
  if (*exit_status == 0) {
    console::GreenF("JobRunId: 【{}】 ended: 【{}】", run_id_, *state);
  } else {
    console::RedF("JobRunId: 【{}】 ended: 【{}】 (exit status {})", run_id_, *state, *exit_status);
  }
  return exit_status;
}

int ReportInterrupted(std::string_view run_id) {
  int number = platform::signals::LastSignal();
  logging::Infof("stopped waiting for JobRunId: {} on signal {}", run_id, number);
  console::RedF(
      "Stopped waiting for JobRunId: 【{}】; the run goes on (see cumulane-submit --status {})",
      run_id, run_id);
  return 128 + (number == SIGTERM ? SIGTERM : SIGINT);
}

int ReportTimedOut(const ScriptOptions& options, std::string_view run_id) {
  std::string limit = options.timeout ? shown(*options.timeout) : "the time limit";
  if (run_id.empty()) {
    logging::Errorf("the time limit of {} ran out", limit);
    console::RedF("Timed out after {}; nothing was cancelled", limit);
  } else {
    logging::Errorf("the time limit of {} ran out waiting for JobRunId: {}", limit, run_id);
    console::RedF(
        "Timed out after {} waiting for JobRunId: 【{}】; the run goes on as it is (see --status "
        "{})",
        limit, run_id, run_id);
  }
  return kExitTimedOut;
}

platform::Result<int> WaitForRun(utils::Client& client, const ScriptOptions& options,
                                 const std::string& run_id, const RunPoll& poll) {
  platform::signals::Channel signals;
  RunWatcher watcher(client, options, run_id, poll);
  auto interrupted = [&] { return ReportInterrupted(run_id); };
  auto timed_out = [&]() -> platform::Result<int> {
    // Still failing when the time ran out: the failure is what the run ends with.
    if (const auto& failure = watcher.LastTransient()) return std::unexpected(*failure);
    return ReportTimedOut(options, run_id);
  };
  for (;;) {
    if (signals.Take()) return interrupted();
    if (options.deadline && SteadyClock::now() >= *options.deadline) return timed_out();
    auto polled = watcher.Poll();
    if (signals.Take()) return interrupted();
    if (!polled) {
      if (polled.error().Kind() == platform::ErrorKind::kDeadline) return timed_out();
      return std::unexpected(polled.error());
    }
    if (*polled) return **polled;
    auto until = watcher.Due();
    if (options.deadline) until = std::min(until, *options.deadline);
    while (SteadyClock::now() < until && !signals.Pending()) {
      platform::signals::WaitUntil(until);
    }
  }
}

}  // namespace cli
