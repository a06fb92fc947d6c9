#include "service/state.h"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <random>

#include "platform/strings.h"

namespace service {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A driver log never claims more lines than this, whatever the pace and the uptime.
constexpr std::int64_t kMaxLogLines = 1'000'000'000;
// However far a test moves the clock, time arithmetic stays far from overflow.
constexpr auto kMaxAdvance = std::chrono::hours(24 * 365 * 100);

// Runs given by a test carry any usage; their sum stops at the ends of the range.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  // Two numbers overflow only when their signs agree, so the sign of b alone tells which end was
  // passed: INT64_MAX plus 1 stays INT64_MAX, and INT64_MIN plus -1 stays INT64_MIN.
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b < 0 ? INT64_MIN : INT64_MAX;
}

// The cast cuts toward zero, so 1,999 milliseconds count as 1 second.
std::int64_t wholeSeconds(Clock::duration d) { return duration_cast<seconds>(d).count(); }

// The fields every run record shares, reached the same way for all engines.
template <class F>
decltype(auto) shared(RunRecord& record, F&& f) {
  // The record goes to f by reference, so what f assigns lands in the caller's record. f has to
  // compile for every engine's record type; fields that only some have are guarded with `if
  // constexpr (requires ...)` at the call.
  return std::visit(std::forward<F>(f), record);
}
const std::string& idOf(const RunRecord& record) {
  // The spelled-out return type matters: with a deduced one the lambda would return a copy, and
  // the reference handed to the caller would dangle.
  return std::visit([](const auto& r) -> const std::string& { return r.JobRunId; }, record);
}
const std::string& workspaceOf(const RunRecord& record) {
  return std::visit([](const auto& r) -> const std::string& { return r.WorkspaceId; }, record);
}
std::string stateOf(const RunRecord& record) {
  // Returns a copy, so the result outlives a temporary record such as the one view returns.
  return std::visit([](const auto& r) { return r.State; }, record);
}
Engine engineOf(const RunRecord& record) {
  // The engine is not a stored field: it follows from which alternative the variant holds, so the
  // two cannot disagree.
  return std::visit([](const auto& r) { return kEngineOf<std::decay_t<decltype(r)>>; }, record);
}

// Zero and negative limits mean 10. A positive limit is taken as it is, without an upper bound.
std::int64_t limitOf(std::int64_t max_results) { return max_results > 0 ? max_results : 10; }

}  // namespace

bool IsFinalState(std::string_view state) {
  // Suspended is not among these, so a suspended run can still be cancelled. The comparison is
  // exact, including case.
  return state == kSucceeded || state == kCancelled || state == "Failed" || state == kFinished;
}

std::string_view EngineName(Engine engine) { return datas::FactsOf(engine).name; }

std::optional<Engine> EngineFromName(std::string_view name) {
  for (const auto& facts : datas::kJobEngines) {
    if (platform::EqualFold(facts.name, name)) return facts.engine;
  }
  return std::nullopt;
}

std::string EngineNames() {
  std::string names;
  for (std::size_t i = 0; i < datas::kJobEngines.size(); ++i) {
    // The last name is joined with " or " and the earlier ones with a comma: three names read "A,
    // B or C", two read "A or B", and a single one gets no separator.
    if (i > 0) names += i + 1 == datas::kJobEngines.size() ? " or " : ", ";
    names += datas::kJobEngines[i].name;
  }
  return names;
}

std::string FormatTime(Clock::time_point when) {
  std::time_t t = Clock::to_time_t(when);
  std::tm local{};
  // The result is in the process's local time zone. localtime_r fills the caller's struct, where
  // localtime would share one between threads.
  localtime_r(&t, &local);
  char text[32];
  // A four-digit year gives 19 characters, which fit the buffer with the terminator. Fractions of
  // a second are dropped, so two moments within one second read the same.
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, n);
}

std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  // RAND_bytes reports success with exactly 1; zero and negative results both lead to the
  // fallback. Each byte becomes two digits, so 8 bytes give 16 characters.
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
    std::random_device device;  // identifiers, not keys: a weaker source still serves
    for (auto& b : raw) b = static_cast<unsigned char>(device());
  }
  std::string text;
  for (unsigned char b : raw) text += fmt::format("{:02x}", b);
  return text;
}

Timeline Follow(const Cycle& cycle, Clock::duration queued, Clock::duration running,
                Clock::time_point now) {
  // The intervals are half-open. With 10 seconds queued and 10 running, a run begun at 0 is
  // Submitted at 5, Running with 2 seconds at 12, and Succeeded with 10 seconds from 20 on.
  Timeline line;
  const auto started = cycle.begin + queued;
  const auto ended = started + running;
  // A suspension comes first when both happened: the run was frozen, then given up.
  std::optional<Clock::time_point> halt = cycle.suspended ? cycle.suspended : cycle.cancelled;
  if (halt && *halt >= ended) halt.reset();  // halted after it had ended: no effect
  // A halt freezes the clock for the running time. A run halted while still queued never reaches
  // `started`, so it gets no start time.
  const auto until = halt ? *halt : now;
  if (until >= started) {
    line.started = started;
    line.running_seconds = wholeSeconds(std::min(until, ended) - started);
  }
  if (halt) {
    // Cancellation decides the state even when a suspension set the halt. Started at 10, suspended
    // at 14 and cancelled at 30, a run shows Cancelled, 4 seconds of running and an end at 30. A
    // run that is only suspended has no end time.
    line.state = cycle.cancelled ? kCancelled : kSuspended;
    if (cycle.cancelled) line.ended = *cycle.cancelled;
  } else if (now < started) {
    line.state = kSubmitted;
  } else if (now < ended) {
    line.state = kRunning;
  } else {
    line.state = kSucceeded;
    line.ended = ended;
  }
  return line;
}

State::State(Pace pace, std::string base_url, TimeSource now)
    : pace_(pace), base_url_(std::move(base_url)), time_source_(std::move(now)) {}

// Reads advanced_ without locking, so the caller must hold mutex_; Now is the locking form.
Clock::time_point State::now() const { return time_source_() + advanced_; }

Clock::time_point State::Now() {
  std::lock_guard lock(mutex_);
  return now();
}

void State::Advance(Clock::duration by) {
  std::lock_guard lock(mutex_);
  // A negative step counts as zero, so this call cannot turn the clock back: after 5 hours, a step
  // of -2 hours leaves 5. The total stops at kMaxAdvance.
  advanced_ = std::min<Clock::duration>(advanced_ + std::max<Clock::duration>(by, {}), kMaxAdvance);
}

bool State::idTaken(const std::string& id) const {
  // Runs, volumes and sync jobs share one set of ids. Runs are found through the index, the other
  // two by a scan.
  if (index_.contains(id)) return true;
  for (const auto& v : volumes_) {
    if (v.JuiceFsId == id) return true;
  }
  for (const auto& j : sync_jobs_) {
    if (j.record.JobId == id) return true;
  }
  return false;
}

std::string State::newId(std::string_view prefix) {
  // The id is not reserved here. The caller has to store it before letting go of mutex_, or
  // another thread could be given the same one.
  for (;;) {
    std::string id = std::string(prefix) + RandomHex(8);
    if (!idTaken(id)) return id;
  }
}

State::Run& State::add(Run run) {
  // The size before the append is the new run's position. The index and the counter must be
  // updated before the move below, which empties the record they read. The returned reference
  // holds only until the next add, which may reallocate runs_.
  index_[idOf(run.record)] = runs_.size();
  ++runs_per_workspace_[{workspaceOf(run.record), engineOf(run.record)}];
  runs_.push_back(std::move(run));
  return runs_.back();
}

State::Run* State::find(Engine engine, const std::string& workspace, const std::string& id) {
  auto it = index_.find(id);
  if (it == index_.end()) return nullptr;
  Run& run = runs_[it->second];
  // A run of another engine or workspace gives the same nullptr as an unknown id, so callers
  // answer "not found" for both. The pointer is good while mutex_ is held and no run is added.
  bool mine = engineOf(run.record) == engine && workspaceOf(run.record) == workspace;
  return mine ? &run : nullptr;
}

RunRecord State::view(const Run& run, Clock::time_point now) const {
  RunRecord record = run.record;
  if (run.fixed) {
    const auto ending = run.cycle.begin + run.final_after;
    // The ending counts from its exact moment on. It is written into the copy only; the stored
    // record keeps saying Running, which logTotal relies on. An EndTime already in the record wins
    // over the scheduled one.
    if (run.final_state && now >= ending) {
      shared(record, [&](auto& rec) {
        rec.State = *run.final_state;
        if (rec.EndTime.empty()) rec.EndTime = FormatTime(ending);
        if (!run.final_reason.empty()) rec.ErrorReason = run.final_reason;
      });
    }
    return record;
  }
  // The same interval serves as queueing and running time, so an undisturbed run succeeds two
  // intervals after its cycle began.
  Timeline line = Follow(run.cycle, pace_.state_interval, pace_.state_interval, now);
  shared(record, [&](auto& rec) {
    rec.SubmitTime = FormatTime(run.submitted);
    rec.State = std::string(line.state);
    rec.StartTime = line.started ? FormatTime(*line.started) : "";
    rec.EndTime = line.ended ? FormatTime(*line.ended) : "";
    rec.RunningTime = line.running_seconds;
    // Usage is the peak the run has reached, so it stays once the run has started.
    rec.ResourceUsage =
        line.started ? std::clamp<std::int64_t>(UnitsOf(SubmissionOf(rec)), 1, 1'000'000) : 0;
    // Compiled only for engines whose submission has a GpusOf overload; the records of the others
    // are left alone.
    if constexpr (requires { GpusOf(SubmissionOf(rec)); }) {
      rec.GpuResourceUsage = line.started ? GpusOf(SubmissionOf(rec)) : 0;
    }
  });
  return record;
}

// A test that halts a fixed run takes it off its schedule: what it shows now is what it keeps.
void State::settle(Run& run, Clock::time_point now) const {
  // Without a scheduled ending the stored record is already what view shows. Otherwise view must
  // run before the reset, since it needs final_state to work out an ending that is already due.
  if (!run.fixed || !run.final_state) return;
  run.record = view(run, now);
  run.final_state.reset();
}

std::int64_t State::logTotal(const Run& run, Clock::time_point now) const {
  std::optional<Clock::time_point> from, to;
  if (run.fixed) {
    // This tests the stored state, not the one view shows. A run past its scheduled ending is
    // still stored as Running, so the lines it gained before that ending stay counted. In any
    // other stored state the total is just log_base.
    if (stateOf(run.record) == kRunning) {
      from = run.submitted;
      to = now;
      // A scheduled ending stops the log where it stops the run.
      if (run.final_state) to = std::max(*from, std::min(now, run.cycle.begin + run.final_after));
    }
  } else {
    Timeline line = Follow(run.cycle, pace_.state_interval, pace_.state_interval, now);
    if (line.started) {
      // The log grows while the run runs: up to now, its end, or the moment it was halted.
      from = line.started;
      to = std::min(now, *line.started + pace_.state_interval);
      if (run.cycle.suspended) to = std::min(*to, *run.cycle.suspended);
      if (run.cycle.cancelled) to = std::min(*to, *run.cycle.cancelled);
    }
  }
  std::int64_t total = run.log_base;
  if (run.log_grow && from) {
    // After SetLog only the time since that call adds lines, as the base already stands for
    // everything before it.
    if (run.log_base_time) from = std::max(*from, *run.log_base_time);
    if (*to > *from) {
      std::int64_t poll = std::max<std::int64_t>(pace_.log_poll.count(), 1);
      // Growth comes in whole polls: with a poll of 1,000 and 50 lines per second, 2,700
      // milliseconds round down to 2,000 and add 100 lines. The minimum of 1 above prevents
      // division by zero.
      std::int64_t ms = duration_cast<milliseconds>(*to - *from).count() / poll * poll;
      ms = std::min<std::int64_t>(ms, 1'000'000'000'000);  // some 30 years
      total += ms * pace_.log_lines_per_second / 1000;
    }
  }
  return std::clamp<std::int64_t>(total, 0, kMaxLogLines);
}

RunRecord State::Start(RunRecord submitted) {
  std::lock_guard lock(mutex_);
  Run run;
  run.record = std::move(submitted);
  const bool named = next_run_ && !next_run_->job_run_id.empty() && !idTaken(next_run_->job_run_id);
  const std::string id = named ? next_run_->job_run_id : newId("jr-");
  shared(run.record, [&](auto& rec) {
    rec.JobRunId = id;
    rec.WebUI = fmt::format("{}/ui/{}", base_url_, id);
    if constexpr (requires { rec.Log; }) {
      rec.Log = rec.WebUI +
                std::string(datas::FactsOf(kEngineOf<std::decay_t<decltype(rec)>>).log_anchor);
    }
  });
  const auto t = now();
  run.submitted = t;
  run.cycle.begin = t;
  run.log_base = pace_.preload_log_lines;
  if (next_run_) {
    // A run whose ending a test set in advance: running until then, on that schedule.
    run.fixed = true;
    run.final_state = std::move(next_run_->final_state);
    run.final_after = next_run_->after;
    run.final_reason = std::move(next_run_->error_reason);
    next_run_.reset();
    shared(run.record, [&](auto& rec) {
      rec.State = kRunning;
      rec.SubmitTime = FormatTime(t);
      rec.StartTime = FormatTime(t);
    });
  }
  return view(add(std::move(run)), t);
}

void State::SetNextRun(NextRun next) {
  std::lock_guard lock(mutex_);
  // There is room for one preset: a second call before a Start replaces the first.
  next_run_ = std::move(next);
}

platform::Result<RunRecord> State::Get(Engine engine, const std::string& workspace,
                                       const std::string& id) {
  std::lock_guard lock(mutex_);
  const Run* run = find(engine, workspace, id);
  if (!run) return platform::Fail("job run not found: " + id);
  return view(*run, now());
}

platform::Status State::Cancel(Engine engine, const std::string& workspace,
                               const std::vector<std::string>& ids) {
  std::lock_guard lock(mutex_);
  // All ids are looked up before anything changes, so one unknown id fails the call with no run
  // cancelled. The pointers stay good because nothing is added to runs_ while the lock is held.
  std::vector<Run*> targets;
  for (const auto& id : ids) {
    Run* run = find(engine, workspace, id);
    if (!run) return platform::Fail("job run not found: " + id);
    targets.push_back(run);
  }
  const auto t = now();
  for (Run* run : targets) {
    // This also handles an id listed twice: on the second pass the run already shows Cancelled and
    // is skipped.
    if (IsFinalState(stateOf(view(*run, t)))) continue;  // a finished run stays as it ended
    if (run->fixed) {
      // Drops the scheduled ending, which would otherwise replace Cancelled once it fell due.
      settle(*run, t);
      shared(run->record, [&](auto& rec) {
        rec.State = kCancelled;
        rec.EndTime = FormatTime(t);
      });
    } else {
      // Only the moment is stored; Follow derives the state, end time and running seconds from it
      // on each read.
      run->cycle.cancelled = t;
    }
  }
  return {};
}

platform::Status State::Suspend(Engine engine, const std::string& workspace,
                                const std::string& id) {
  std::lock_guard lock(mutex_);
  Run* run = find(engine, workspace, id);
  if (!run) return platform::Fail("job run not found: " + id);
  const auto t = now();
  std::string state = stateOf(view(*run, t));
  // A repeated suspension succeeds without touching the run, so the first moment of suspension
  // stands and the running time does not grow.
  if (state == kSuspended) return {};
  if (IsFinalState(state)) {
    return platform::Fail(fmt::format("job run {} is {} and cannot be suspended", id, state));
  }
  if (run->fixed) {
    settle(*run, t);
    shared(run->record, [](auto& rec) { rec.State = kSuspended; });
  } else {
    run->cycle.suspended = t;
  }
  return {};
}

platform::Status State::Restart(Engine engine, const std::string& workspace,
                                const std::string& id) {
  std::lock_guard lock(mutex_);
  Run* run = find(engine, workspace, id);
  if (!run) return platform::Fail("job run not found: " + id);
  const auto t = now();
  // No state is refused here: finished, cancelled and suspended runs all start again, and the
  // submission time stays. A fixed run whose schedule was dropped by a cancellation or suspension
  // now runs with no ending.
  if (run->fixed) {
    shared(run->record, [&](auto& rec) {
      rec.State = kRunning;
      rec.StartTime = FormatTime(t);
      rec.EndTime.clear();
      rec.RunningTime = 0;
    });
    run->cycle.begin = t;  // a scheduled ending comes as long after the restart
  } else {
    // The new cycle forgets both halts, and the run queues again from Submitted.
    run->cycle = Cycle{t, std::nullopt, std::nullopt};
  }
  return {};
}

Page<RunRecord> State::List(Engine engine, const std::string& workspace, std::int64_t max_results,
                            std::chrono::milliseconds lag) {
  std::lock_guard lock(mutex_);
  Page<RunRecord> page;
  auto count = runs_per_workspace_.find({workspace, engine});
  page.total = count == runs_per_workspace_.end() ? 0 : count->second;
  const std::int64_t limit = limitOf(max_results);
  const auto t = now();
  for (auto it = runs_.rbegin(); it != runs_.rend(); ++it) {
    if (lag.count() == 0 && std::ssize(page.items) >= limit) break;
    if (engineOf(it->record) != engine || workspaceOf(it->record) != workspace) continue;
    if (lag.count() > 0 && it->submitted > t - lag) {
      --page.total;  // not indexed yet
      continue;
    }
    if (std::ssize(page.items) < limit) page.items.push_back(view(*it, t));
  }
  return page;
}

std::optional<State::Snapshot> State::Find(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = index_.find(id);
  if (it == index_.end()) return std::nullopt;
  const Run& run = runs_[it->second];
  const auto t = now();
  // Both parts use the same t, so the log length matches the state shown beside it.
  return Snapshot{view(run, t), logTotal(run, t)};
}

Page<RunRecord> State::Recent(const std::string& workspace, std::optional<Engine> engine,
                              std::size_t limit) {
  std::lock_guard lock(mutex_);
  Page<RunRecord> page;
  const auto t = now();
  // Unlike List, this walks every run, because the total must count matches for filters that may
  // be absent: an empty workspace or no engine matches all. Views are built only for the items
  // returned, and a limit of 0 gives just the total.
  for (auto it = runs_.rbegin(); it != runs_.rend(); ++it) {
    if (!workspace.empty() && workspaceOf(it->record) != workspace) continue;
    if (engine && engineOf(it->record) != *engine) continue;
    ++page.total;
    if (page.items.size() < limit) page.items.push_back(view(*it, t));
  }
  return page;
}

std::optional<std::int64_t> State::LogTotal(const std::string& workspace, const std::string& id) {
  std::lock_guard lock(mutex_);
  // Looks among Spark runs only; the id of another engine's run gives nullopt.
  const Run* run = find(Engine::kSpark, workspace, id);
  if (!run) return std::nullopt;
  return logTotal(*run, now());
}

platform::Status State::SetLog(const std::string& id, std::int64_t lines, bool grow) {
  if (lines < 0 || lines > kMaxLogLines) {
    return platform::Fail(fmt::format("lines must be 0 to {}", kMaxLogLines));
  }
  std::lock_guard lock(mutex_);
  auto it = index_.find(id);
  if (it == index_.end()) return platform::Fail("job run not found: " + id);
  Run& run = runs_[it->second];
  run.log_base = lines;
  // Restarts the count from this moment: setting 100 lines gives 100 now, however far the log had
  // grown. With `grow` set, lines are added from here while the run is running.
  run.log_base_time = now();
  run.log_grow = grow;
  return {};
}

std::string State::CreateFixed(FixedRun fixed) {
  std::lock_guard lock(mutex_);
  Run run;
  run.record = std::move(fixed.record);
  run.submitted = now();
  run.cycle.begin = run.submitted;
  std::string id = idOf(run.record);
  // A wanted id is kept only if it is free; otherwise a new one silently takes its place, so
  // callers must use the returned id.
  if (id.empty() || idTaken(id)) id = newId("jr-");
  shared(run.record, [&](auto& rec) {
    rec.JobRunId = id;
    if (rec.SubmitTime.empty()) rec.SubmitTime = FormatTime(run.submitted);
    if (rec.WebUI.empty()) rec.WebUI = fmt::format("{}/ui/{}", base_url_, id);
    if constexpr (requires { rec.Log; }) {
      if (rec.Log.empty()) {
        rec.Log = fmt::format("{}/ui/{}{}", base_url_, id,
                              datas::FactsOf(kEngineOf<std::decay_t<decltype(rec)>>).log_anchor);
      }
    }
  });
  run.fixed = true;
  run.final_state = std::move(fixed.final_state);
  // A negative delay counts as zero, which makes a scheduled ending due at once.
  run.final_after = std::max<Clock::duration>(fixed.final_after, {});
  run.log_base =
      std::clamp<std::int64_t>(fixed.log_lines.value_or(pace_.preload_log_lines), 0, kMaxLogLines);
  // log_grow is taken over only together with log_lines; without a line count it is ignored.
  if (fixed.log_lines) {
    run.log_base_time = run.submitted;
    run.log_grow = fixed.log_grow;
  }
  add(std::move(run));
  return id;
}

void State::Preload(const std::string& workspace, std::int64_t count) {
  std::lock_guard lock(mutex_);
  const auto t = now();
  runs_.reserve(runs_.size() + static_cast<std::size_t>(count));
  for (std::int64_t i = 1; i <= count; ++i) {
    datas::GetJobRunResponseBodyJobRun rec;
    rec.JobRunId = newId("jr-");
    rec.WorkspaceId = workspace;
    rec.Name = fmt::format("preload-{:06}", i);
    rec.ReleaseVersion = "3.4.3";
    rec.WebUI = fmt::format("{}/ui/{}", base_url_, rec.JobRunId);
    rec.SparkSubmitData.Name = rec.Name;
    Run run;
    run.record = std::move(rec);
    // Places each run beyond its two intervals, so it already shows Succeeded. With an interval of
    // 10 seconds and a count of 3, the runs were submitted 23, 22 and 21 seconds ago: oldest
    // first, as the newest-first listings expect.
    run.submitted = t - 2 * pace_.state_interval - seconds(count - i + 1);
    run.cycle.begin = run.submitted;
    run.log_base = pace_.preload_log_lines;
    add(std::move(run));
  }
}

State::Usage State::RunningUsage(const std::string& workspace) {
  std::lock_guard lock(mutex_);
  const auto t = now();
  Usage used;
  for (const auto& run : runs_) {
    if (workspaceOf(run.record) != workspace) continue;
    // The stored record of an ordinary run does not hold its current state or usage, so each run
    // of the workspace has to be viewed at t.
    RunRecord rec = view(run, t);
    std::visit(
        [&](const auto& r) {
          // A view keeps the usage after a run has stopped, so without this test suspended and
          // finished runs would be counted too.
          if (r.State != kRunning) return;
          used.compute_units = saturatingAdd(used.compute_units, r.ResourceUsage);
          if constexpr (requires { r.GpuResourceUsage; }) {
            used.gpus = saturatingAdd(used.gpus, r.GpuResourceUsage);
          }
        },
        rec);
  }
  return used;
}

// ---- volumes ----

const datas::GetJuiceFsRspData* State::findVolumeByName(const std::string& workspace,
                                                        const std::string& name) const {
  // The pointer leads into volumes_ and is good only under the lock, until a volume is added or
  // erased.
  for (const auto& v : volumes_) {
    if (v.WorkspaceId == workspace && v.Name == name) return &v;
  }
  return nullptr;
}

platform::Result<datas::GetJuiceFsRspData> State::CreateVolume(
    const datas::CreateJuiceFsRequest& request) {
  datas::GetJuiceFsRspData volume;
  volume.WorkspaceId = request.WorkspaceId;
  volume.Name = request.Name;
  volume.Token = request.Token;
  volume.PathPattern = request.PathPattern;
  volume.StorageSize = request.StorageSize;
  // The lock is taken in there; taking it here as well would lock mutex_ twice in one thread.
  return CreateFixedVolume(std::move(volume));
}

platform::Result<datas::GetJuiceFsRspData> State::CreateFixedVolume(
    datas::GetJuiceFsRspData volume) {
  if (volume.Name.empty()) return platform::Fail("Name is required");
  std::lock_guard lock(mutex_);
  // Names are unique within a workspace; another workspace may use the same one. Check and
  // insertion share one lock, so two simultaneous requests cannot both get the name.
  if (findVolumeByName(volume.WorkspaceId, volume.Name)) {
    return platform::Fail("JuiceFs name already exists: " + volume.Name);
  }
  if (volume.JuiceFsId.empty() || idTaken(volume.JuiceFsId)) volume.JuiceFsId = newId("jfs-");
  if (volume.Status.empty()) volume.Status = kVolumeReady;
  volumes_.push_back(volume);
  return volume;
}

platform::Status State::DeleteVolume(const std::string& workspace, const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(volumes_.begin(), volumes_.end(), [&](const auto& v) {
    return v.WorkspaceId == workspace && v.JuiceFsId == id;
  });
  if (it == volumes_.end()) return platform::Fail("JuiceFs not found: " + id);
  // Erasing shifts the volumes behind it, which is fine since no index holds their positions. Sync
  // jobs naming this volume stay.
  volumes_.erase(it);
  return {};
}

Page<datas::GetJuiceFsRspData> State::ListVolumes(const std::string& workspace,
                                                  std::int64_t max_results) {
  std::lock_guard lock(mutex_);
  Page<datas::GetJuiceFsRspData> page;
  const std::int64_t limit = limitOf(max_results);
  for (auto it = volumes_.rbegin(); it != volumes_.rend(); ++it) {
    if (it->WorkspaceId != workspace) continue;
    // Counted before the limit is applied, so the total covers the whole workspace even when the
    // page is cut short.
    ++page.total;
    if (std::ssize(page.items) < limit) page.items.push_back(*it);
  }
  return page;
}

// ---- sync jobs ----

datas::JuiceFsSyncJobRspData State::view(const SyncJob& job, Clock::time_point now) const {
  datas::JuiceFsSyncJobRspData rec = job.record;
  if (job.fixed) return rec;
  // With no queueing time a job is running from its creation. At an interval of 10 seconds it
  // shows Running for 20 seconds and Finished after that.
  Timeline line = Follow(Cycle{job.created, std::nullopt, std::nullopt}, Clock::duration{},
                         2 * pace_.state_interval, now);
  rec.CreatedAt = FormatTime(job.created);
  rec.Status = line.state == kSucceeded ? kFinished : kRunning;
  rec.StoppedAt = line.ended ? FormatTime(*line.ended) : "";
  return rec;
}

platform::Result<datas::JuiceFsSyncJobRspData> State::CreateSyncJob(
    const datas::CreateJuiceFsSyncJobRequest& request) {
  if (request.JuiceFsName.empty()) return platform::Fail("JuiceFsName is required");
  if (request.Zo7Url.empty()) return platform::Fail("Zo7Url is required");
  std::lock_guard lock(mutex_);
  // The lookup, the token check and the insertion share one lock, so the volume cannot be deleted
  // in between and the pointer stays good.
  const auto* volume = findVolumeByName(request.WorkspaceId, request.JuiceFsName);
  if (!volume) return platform::Fail("JuiceFs not found: " + request.JuiceFsName);
  if (volume->Token != request.JuiceFsToken) {
    return platform::Fail("JuiceFsToken does not match the token of JuiceFs " +
                          request.JuiceFsName);
  }
  SyncJob job;
  job.record.WorkspaceId = request.WorkspaceId;
  job.record.JobId = newId("sync-");
  job.record.JuiceFsName = request.JuiceFsName;
  job.record.JuiceFsPath = request.JuiceFsPath;
  job.record.Zo7Url = request.Zo7Url;
  job.record.ToZo7 = request.ToZo7;
  job.created = now();
  // Stores a copy, which leaves `job` usable for the view returned below.
  sync_jobs_.push_back(job);
  return view(job, job.created);
}

datas::JuiceFsSyncJobRspData State::CreateFixedSyncJob(datas::JuiceFsSyncJobRspData record) {
  std::lock_guard lock(mutex_);
  SyncJob job;
  job.created = now();
  // Only gaps are filled, except that an id already in use is replaced. As the job is fixed, later
  // listings return this record unchanged.
  if (record.JobId.empty() || idTaken(record.JobId)) record.JobId = newId("sync-");
  if (record.Status.empty()) record.Status = kRunning;
  if (record.CreatedAt.empty()) record.CreatedAt = FormatTime(job.created);
  job.record = std::move(record);
  job.fixed = true;
  sync_jobs_.push_back(job);
  return job.record;
}

Page<datas::JuiceFsSyncJobRspData> State::ListSyncJobs(const std::string& workspace,
                                                       std::int64_t max_results) {
  std::lock_guard lock(mutex_);
  Page<datas::JuiceFsSyncJobRspData> page;
  const std::int64_t limit = limitOf(max_results);
  // Read once, so all jobs on the page are shown as of the same moment.
  const auto t = now();
  for (auto it = sync_jobs_.rbegin(); it != sync_jobs_.rend(); ++it) {
    if (it->record.WorkspaceId != workspace) continue;
    ++page.total;
    if (std::ssize(page.items) < limit) page.items.push_back(view(*it, t));
  }
  return page;
}

}  // namespace service
