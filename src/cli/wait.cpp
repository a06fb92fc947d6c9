#include "cli/wait.h"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <utility>

#include "cli/events.h"
#include "cli/requests.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/signals.h"

namespace cli {
namespace {

namespace console = platform::console;

struct FinalState {
  std::string_view name;
  int exit_status;
};
// A state found here ends the wait. "suspended" is among them and counts as stopped, while
// "suspending" is still waited through.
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

// Folds only the ASCII letters A to Z, so the result does not depend on the locale.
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

// Whole seconds are shown as seconds and anything else in milliseconds, so nothing is rounded:
// 90,000 gives "90s" and 1500 gives "1500ms".
std::string shown(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 != 0) return fmt::format("{}ms", duration.count());
  return fmt::format("{}s", duration.count() / 1000);
}

// A pause as a person reads it: "800ms", "2.2s", "45s".
std::string shownPause(std::chrono::milliseconds pause) {
  if (pause.count() < 1000) return fmt::format("{}ms", pause.count());
  // From ten seconds on the tenths are dropped by rounding to the nearest second: 12,600 gives
  // "13s".
  if (pause.count() >= 10'000 || pause.count() % 1000 == 0) {
    return fmt::format("{}s", (pause.count() + 500) / 1000);
  }
  return fmt::format("{:.1f}s", static_cast<double>(pause.count()) / 1000.0);
}

// A value of the service as one line may show it: cut, masked, control characters escaped.
std::string shownValue(std::string_view value) {
  return console::Visible(utils::ShownBody(value), /*keep_line_feeds=*/false);
}

// A JSON string literal of the text.
std::string jsonString(std::string_view text) { return platform::JsonQuote(text); }

constexpr std::string_view kNoReader =
    "standard output is closed or failing; the wait has no reader";

}  // namespace

// Changes the client's limits for the life of this object; the old ones are saved in the
// initialiser list, before the body alters them. The client must outlive the object.
WaitingLimits::WaitingLimits(utils::Client& client) : client_(client), saved_(client.Limits) {
  client.Limits.per_request = kPollRequestTimeout;
  client.Limits.busy_is_error = true;
}
WaitingLimits::~WaitingLimits() { client_.Limits = saved_; }

std::string_view ReasonOfExitStatus(int exit_status) {
  switch (exit_status) {
    case 0:
      return "succeeded";
    case kExitRunFailed:
      return "failed";
    case kExitRunStopped:
      return "cancelled";
    case kExitTimedOut:
      return "timed-out";
    case kExitUnknownOutcome:
      return "unknown-outcome";
    case kExitWaitFailed:
      return "wait-failed";
    case 128 + SIGINT:
    case 128 + SIGTERM:
      return "interrupted";
    default:
      return "error";
  }
}

// Returns bare members without enclosing braces, for the caller to place inside an object. The
// run's id is added only when there is no document and the id is known.
std::string EndingMembers(const platform::JsonDocument& document, std::string_view run_id,
                          const RunEnd& end) {
  std::string ending =
      fmt::format(R"("Ending":{{"ExitStatus":{},"Reason":{},"Message":{}}})", end.exit_status,
                  jsonString(end.reason), jsonString(shownValue(end.message)));
  if (!document.Empty() || run_id.empty()) return ending;
  return fmt::format(R"("JobRunId":{},{})", jsonString(run_id), ending);
}

void ReportRetry(std::string_view run_id, int attempt, std::chrono::milliseconds pause,
                 const platform::Error& error) {
  std::string why = shownValue(error.Message());
  // The event gets the message as it came, while the log and standard error get the cut and masked
  // form. Failures to write the event or the line are ignored, so they do not end the wait by
  // themselves.
  if (events::On()) (void)events::Retry(run_id, attempt, error.Message(), pause);
  logging::Warnf("JobRunId: {}: polling failed, trying again in {}: {}", run_id, shownPause(pause),
                 why);
  (void)console::WriteAll(STDERR_FILENO,
                          fmt::format("retrying in {}: {}\n", shownPause(pause), why));
}

// No value means that the state is either still going or unknown; IsKnownRunState tells these two
// apart.
std::optional<int> ExitStatusOfState(std::string_view state) {
  for (const FinalState& final_state : kFinalStates) {
    if (sameIgnoringCase(state, final_state.name)) return final_state.exit_status;
  }
  return std::nullopt;
}

bool IsKnownRunState(std::string_view state) {
  return ExitStatusOfState(state) || std::ranges::any_of(kGoingStates, [&](std::string_view going) {
           return sameIgnoringCase(state, going);
         });
}

// A first pause longer than kLongestPause raises the ceiling to itself, so a long interval asked
// for is kept and not cut. The ceiling is computed from next_ms_, which therefore has to be
// declared before longest_ms_ in the class.
PollPacer::PollPacer(std::chrono::milliseconds first)
    : next_ms_(static_cast<double>(std::max(first, kMinPollInterval).count())),
      longest_ms_(std::max(next_ms_, static_cast<double>(kLongestPause.count()))),
      seed_(static_cast<unsigned>(SteadyClock::now().time_since_epoch().count())) {}

// The first pause is exactly the one asked for; later ones grow by half each time and vary by up
// to a tenth. Starting from 2000 ms, the second lies between 2700 and 3300 ms, if the ceiling
// allows it.
std::chrono::milliseconds PollPacer::Next() {
  double pause = next_ms_;
  if (!first_) {
    seed_ = seed_ * 1103515245U + 12345U;
    // The remainder runs from 0 to 2000, so the result runs from -0.1 to 0.1. The upper bits are
    // used because the low bits of such a generator repeat after short cycles.
    double jitter = (static_cast<double>((seed_ >> 16) % 2001) - 1000.0) / 10000.0;  // ±10%
    // Clamping keeps the variation from passing either bound. The constructor makes sure the lower
    // bound is not above the upper one, as std::clamp requires.
    pause = std::clamp(next_ms_ * (1.0 + jitter), static_cast<double>(kMinPollInterval.count()),
                       longest_ms_);
  }
  first_ = false;
  // Growth starts from the pause without its variation, so the random parts do not add up over
  // many polls.
  next_ms_ = std::min(next_ms_ * 1.5, longest_ms_);
  return std::chrono::milliseconds(static_cast<std::int64_t>(pause));
}

RunWatcher::RunWatcher(utils::Client& client, const ScriptOptions& options, std::string run_id,
                       RunPoll poll, bool announce)
    : client_(client),
      run_id_(std::move(run_id)),
      poll_(std::move(poll)),
      pacer_(options.poll_interval),
      due_(SteadyClock::now()),
      announce_(announce) {}

platform::Result<RunView> RunWatcher::read() {
  // A poll that does not count leaves the document of the last one that did.
  platform::JsonDocument kept = client_.LastDocument;
  // The inner scope ends the special limits as soon as the poll returns, before its answer is
  // judged.
  platform::Result<RunView> run = [&] {
    WaitingLimits limits(client_);
    return poll_(run_id_);
  }();
  // An answer about another run is turned into a transient error, so it is retried and counts
  // towards the patience like any other passing failure. An answer without an id is accepted.
  if (run && !run->JobRunId.empty() && run->JobRunId != run_id_) {
    run = std::unexpected(platform::Error(
        fmt::format("the answer is about JobRunId {}, not {}", shownValue(run->JobRunId), run_id_),
        platform::ErrorKind::kTransient));
  }
  if (!run) client_.LastDocument = std::move(kept);
  return run;
}

platform::Result<std::optional<RunEnd>> RunWatcher::transient(const platform::Error& error,
                                                              std::chrono::milliseconds pause) {
  auto now = SteadyClock::now();
  // Set at the first failure of a streak and cleared by Poll on a good answer, so the patience
  // measures unbroken failure and not the sum of scattered ones.
  if (!failing_since_) failing_since_ = now;
  last_transient_ = error;
  if (now - *failing_since_ >= kTransientPatience) {
    logging::Errorf("JobRunId: {}: the service failed for {} minutes in a row; giving up", run_id_,
                    kTransientPatience.count());
    return std::unexpected(error);
  }
  // A service that says when to come back is heard, within reason.
  if (const auto& asked = client_.LastRetryAfter) {
    // The service can lengthen the pause but not shorten it, and its wish is capped at
    // kLongestRetryAfter. If the pacer's own pause is longer still, that one stands.
    pause = std::max(pause, std::min(*asked, kLongestRetryAfter));
  }
  due_ = now + pause;
  ReportRetry(run_id_, ++failures_, pause, error);
  return std::optional<RunEnd>{};
}

// Has three outcomes: an error ends the wait, an empty optional asks for another poll once it is
// due, and a RunEnd is the final result.
platform::Result<std::optional<RunEnd>> RunWatcher::Poll() {
  platform::Result<RunView> run = read();
  // Taken on every poll, failed or not, so the pauses also grow while the service is failing.
  const std::chrono::milliseconds pause = pacer_.Next();
  // Counted from after the answer, so a slow request does not eat into the pause that follows it.
  due_ = SteadyClock::now() + pause;
  if (!run) {
    // Returned at once, with an earlier transient error left in place: when the deadline cuts off
    // a retry, WaitForRun can still report the failure behind it.
    if (run.error().Kind() != platform::ErrorKind::kTransient) {
      return std::unexpected(run.error());
    }
    return transient(run.error(), pause);
  }
  // One good answer ends the streak: the patience, the attempt number and the kept error all start
  // afresh.
  failing_since_.reset();
  failures_ = 0;
  last_transient_.reset();
  // A state of megabytes is shown and logged as any service text is: cut and masked.
  const std::string state = utils::ShownBody(run->State);
  if (announce_) {
    console::GreenF("Get JobRunId: 【{}】 Status: 【{}】\n", run_id_, state);
    announce_ = false;
  }
  if (events::On()) events::Saw(run->State, run->Name);
  // Lines and state events appear only on a change, so a run that stays in one state for hours is
  // named once.
  if (state_ != state) {
    state_ = state;
    console::GreenF("Wait JobRunId: 【{}】 Status: 【{}】 Time: 【{}】", run_id_, state,
                    localTime());
    if (events::On()) (void)events::State(run_id_, run->State);
  }
  std::optional<int> exit_status = ExitStatusOfState(state);
  bool known = exit_status || std::ranges::any_of(kGoingStates, [&](std::string_view going) {
                 return sameIgnoringCase(state, going);
               });
  // The end time matters only for states in neither table; a known state is judged by its name
  // even if an end time is present.
  if (!known && !run->EndTime.empty()) return endedUnknown(*run);
  if (!exit_status) {
    // Warned of once per watcher, so even a second, different unknown state brings no further
    // warning.
    if (!known && !told_unknown_) {
      logging::Warnf("JobRunId: {}: the state \"{}\" is unknown; taken as not final, waiting on",
                     run_id_, shownValue(state));
      told_unknown_ = true;
    }
    return std::optional<RunEnd>{};
  }
  RunEnd end{*exit_status, ReasonOfExitStatus(*exit_status), "the run ended: " + state};
  if (*exit_status == 0) {
    console::GreenF("JobRunId: 【{}】 ended: 【{}】", run_id_, state);
  } else {
    console::RedF("JobRunId: 【{}】 ended: 【{}】 (exit status {})", run_id_, state, *exit_status);
    // Appends the service's reason to the message, so it has to come before the end is moved out.
    showReason(*run, end);
  }
  return std::optional<RunEnd>{std::move(end)};
}

// A state nobody knows, on a run that has an end time: the run is over, and did not succeed.
std::optional<RunEnd> RunWatcher::endedUnknown(const RunView& run) {
  // Nobody knows this state's length or its bytes: cut and escaped like any value shown.
  const std::string state = shownValue(run.State);
  logging::Warnf("JobRunId: {}: the unknown state \"{}\" has an end time; taken as failed", run_id_,
                 state);
  console::RedF("JobRunId: 【{}】 ended: 【{}】 (unknown final state, exit status {})", run_id_,
                state, kExitRunFailed);
  RunEnd end{kExitRunFailed, ReasonOfExitStatus(kExitRunFailed),
             "the run ended in the unknown state " + state};
  showReason(run, end);
  return end;
}

// Why the run did not succeed, when the service says: the one line a log reader looks for.
void RunWatcher::showReason(const RunView& run, RunEnd& end) {
  if (run.ErrorReason.empty()) return;
  std::string reason = shownValue(run.ErrorReason);
  console::Plain("ErrorReason: " + reason + "\n");
  end.message += ": " + reason;
}

namespace {

// The signal a channel took, by name, and the exit status it asks for.
struct TakenSignal {
  int number;
  std::string_view name;
  int status;
};
TakenSignal takenSignal() {
  int number = platform::signals::LastSignal();
  bool term = number == SIGTERM;
  return {number, term ? "SIGTERM" : "SIGINT", 128 + (term ? SIGTERM : SIGINT)};
}

}  // namespace

RunEnd ReportInterrupted(const ScriptOptions& options, std::string_view run_id) {
  auto [number, signal, status] = takenSignal();
  logging::Infof("stopped waiting for JobRunId: {} on signal {}", run_id, number);
  if (options.cancel_on_exit) {
    console::RedF("Stopped waiting for JobRunId: 【{}】; cancelling it", run_id);
    return {status, ReasonOfExitStatus(status), fmt::format("stopped waiting on {}", signal)};
  }
  console::RedF(
      "Stopped waiting for JobRunId: 【{}】; the run goes on (see cumulane-submit --status {})",
      run_id, run_id);
  return {status, ReasonOfExitStatus(status),
          fmt::format("stopped waiting on {}; the run goes on", signal)};
}

RunEnd ReportSubmissionStopped(std::string_view word) {
  auto [number, signal, status] = takenSignal();
  const std::string why = fmt::format("stopped on {} while the submission was in flight", signal);
  logging::Errorf("Failed to execute action: {}, err: {}; the outcome is unknown", word, why);
  console::RedF("执行【{}】失败，错误信息：{}", word, why);
  console::Red(kUnknownOutcomeMessage);
  return {status, ReasonOfExitStatus(kExitUnknownOutcome),
          fmt::format("{}; {}", why, kUnknownOutcomeMessage)};
}

RunEnd ReportStoppedAfterSubmission(std::string_view run_id) {
  auto [number, signal, status] = takenSignal();
  logging::Infof("signal {} after JobRunId: {} was submitted", number, run_id);
  if (run_id.empty()) {  // a volume or a sync job: nothing to look at with --status
    console::RedF("Stopped on {} after the submission was accepted", signal);
  } else {
    console::RedF(
        "Stopped on {} after JobRunId: 【{}】 was submitted; the run goes on (see cumulane-submit "
        "--status {})",
        signal, run_id, run_id);
  }
  return {status, ReasonOfExitStatus(status),
          fmt::format("stopped on {} after the submission was accepted{}", signal,
                      run_id.empty() ? "" : "; the run goes on")};
}

RunEnd ReportWaitFailed(std::string_view run_id, const platform::Error& error) {
  logging::Errorf("Failed to execute action: {}, err: {}; JobRunId: {} was submitted", kWaitWord,
                  error.Message(), run_id);
  console::RedF("执行【{}】失败，错误信息：{}", kWaitWord, error.Message());
  console::RedF(
      "JobRunId: 【{}】 was submitted; its ending could not be followed: look with --status {} "
      "before submitting again",
      run_id, run_id);
  return {kExitWaitFailed, ReasonOfExitStatus(kExitWaitFailed),
          "submitted; the ending could not be followed: " + error.Message()};
}

bool WaitHadNoReader(const platform::Error& error) { return error.Message() == kNoReader; }

RunEnd ReportTimedOut(const ScriptOptions& options, std::string_view run_id) {
  std::string limit = options.timeout ? shown(*options.timeout) : "the time limit";
  RunEnd end{kExitTimedOut, ReasonOfExitStatus(kExitTimedOut),
             fmt::format("the time limit of {} ran out; nothing was cancelled", limit)};
  // Without a run id there is nothing to follow up or cancel, so only the limit itself is
  // reported.
  if (run_id.empty()) {
    logging::Errorf("the time limit of {} ran out", limit);
    console::RedF("Timed out after {}; nothing was cancelled", limit);
  } else if (options.cancel_on_exit) {
    logging::Errorf("the time limit of {} ran out waiting for JobRunId: {}", limit, run_id);
    console::RedF("Timed out after {} waiting for JobRunId: 【{}】; cancelling it", limit, run_id);
    // Replaces the message saying that nothing was cancelled, since CancelOnExit will add the
    // outcome of its request to this text.
    end.message = fmt::format("the time limit of {} ran out", limit);
  } else {
    logging::Errorf("the time limit of {} ran out waiting for JobRunId: {}", limit, run_id);
    console::RedF(
        "Timed out after {} waiting for JobRunId: 【{}】; the run goes on as it is (see --status "
        "{})",
        limit, run_id, run_id);
  }
  return end;
}

void CancelOnExit(utils::Client& client, const ScriptOptions& options, const std::string& run_id,
                  const RunCancel& cancel, RunEnd& end) {
  bool stopped = end.exit_status == kExitTimedOut || end.exit_status == 128 + SIGINT ||
                 end.exit_status == 128 + SIGTERM;
  if (!options.cancel_on_exit || !stopped || run_id.empty()) return;
  if (!CarriableRunId(run_id)) {
    const std::string id = console::VisibleCell(utils::ShownBody(run_id));
    logging::Errorf("cancel for JobRunId: {}: {}", id, kUncarriableRunId);
    console::RedF("cancel for JobRunId: 【{}】 {}", id, kUncarriableRunId);
    end.message += fmt::format("; cancel {}", kUncarriableRunId);
    return;
  }
  // The time limit has passed: the cancel has a bound of its own. What it answers is no
  // document of the run.
  const utils::CallLimits saved = client.Limits;
  platform::JsonDocument kept = client.LastDocument;
  client.Limits = utils::CallLimits{};
  client.Limits.per_request = kCancelRequestTimeout;
  platform::Status done = cancel(run_id);
  client.Limits = saved;
  client.LastDocument = std::move(kept);
  if (done) {
    logging::Infof("cancel requested for JobRunId: {}: accepted", run_id);
    console::GreenF("cancel requested for JobRunId: 【{}】: accepted", run_id);
    end.message += "; cancel requested: accepted";
    return;
  }
  std::string why = shownValue(done.error().Message());
  logging::Errorf("cancel requested for JobRunId: {}: refused: {}", run_id, why);
  console::RedF("cancel requested for JobRunId: 【{}】: refused: {}", run_id, why);
  end.message += "; cancel requested: refused: " + why;
}

platform::Result<RunEnd> WaitForRun(utils::Client& client, const ScriptOptions& options,
                                    const std::string& run_id, const RunPoll& poll, bool announce,
                                    platform::signals::Channel* held) {
  platform::signals::Channel own;
  auto take = [&] {
    bool taken = own.Take();
    return (held != nullptr && held->Take()) || taken;
  };
  auto pending = [&] { return own.Pending() || (held != nullptr && held->Pending()); };
  RunWatcher watcher(client, options, run_id, poll, announce);
  auto interrupted = [&] { return ReportInterrupted(options, run_id); };
  auto timed_out = [&]() -> platform::Result<RunEnd> {
    // Still failing when the time ran out: the failure is what the run ends with.
    if (const auto& failure = watcher.LastTransient()) return std::unexpected(*failure);
    return ReportTimedOut(options, run_id);
  };
  // Nobody reads the lines of the wait any more: polling on for hours helps no one.
  // Events are read as they come: a reader gone is seen at once, not at the next line.
  auto gone = [&] {
    return console::OutputFailed() || (events::On() && console::StandardOutputReaderGone());
  };
  auto no_reader = [&]() -> platform::Result<RunEnd> {
    logging::Errorf("standard output failed; stopped waiting for JobRunId: {}", run_id);
    return platform::Fail(std::string(kNoReader));
  };
  for (;;) {
    if (take()) return interrupted();
    if (gone()) return no_reader();
    if (options.deadline && SteadyClock::now() >= *options.deadline) return timed_out();
    auto polled = watcher.Poll();
    if (take()) return interrupted();
    if (gone()) return no_reader();
    if (!polled) {
      if (polled.error().Kind() == platform::ErrorKind::kDeadline) return timed_out();
      return std::unexpected(polled.error());
    }
    if (*polled) return std::move(**polled);
    auto until = watcher.Due();
    if (options.deadline) until = std::min(until, *options.deadline);
    while (SteadyClock::now() < until && !pending()) {
      platform::signals::WaitUntil(until);
    }
  }
}

}  // namespace cli
