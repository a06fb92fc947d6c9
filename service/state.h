// The service's memory: job runs of every engine (service/run_engines.h), shared volumes and sync
// jobs by workspace, under one id scheme, with one clock-driven life cycle for all of them,
// and the length of each run's driver log. One mutex guards it all, since the HTTP server
// answers on several threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "datas/sync_jobs.h"
#include "datas/volumes.h"
#include "platform/error.h"
#include "service/run_engines.h"

namespace service {

using Clock = std::chrono::system_clock;
// Where the state reads the time; tests drive it by hand.
using TimeSource = std::function<Clock::time_point()>;

// How runs, sync jobs and logs move; fixed for the life of the process.
struct Pace {
  // A run waits this long as Submitted, then runs this long; a sync job runs twice as long.
  std::chrono::milliseconds state_interval{2000};
  std::int64_t log_lines_per_second = 5;
  std::chrono::milliseconds log_poll{1000};  // the log grows in batches this far apart
  std::int64_t preload_log_lines = 0;        // lines every new run starts with
};

// The states a run or a sync job passes through.
inline constexpr std::string_view kSubmitted = "Submitted";
inline constexpr std::string_view kRunning = "Running";
inline constexpr std::string_view kSucceeded = "Succeeded";
inline constexpr std::string_view kCancelled = "Cancelled";
inline constexpr std::string_view kSuspended = "Suspended";
inline constexpr std::string_view kFinished = "Finished";  // a sync job that has ended
inline constexpr std::string_view kVolumeReady = "Ready";

// True for the states a run or sync job never leaves on its own.
bool IsFinalState(std::string_view state);

// One pass of a run (or sync job) through its states: when it began, and when it was halted.
struct Cycle {
  Clock::time_point begin;
  std::optional<Clock::time_point> suspended;
  std::optional<Clock::time_point> cancelled;
};

// Where a cycle stands at a given time.
struct Timeline {
  std::string_view state;  // kSubmitted, kRunning, kSucceeded, kSuspended or kCancelled
  std::optional<Clock::time_point> started;
  std::optional<Clock::time_point> ended;
  std::int64_t running_seconds = 0;
};

// The one life cycle of everything that runs: `queued` as Submitted, then `running` as
// Running, then Succeeded; a suspension freezes it, a cancellation ends it.
Timeline Follow(const Cycle& cycle, Clock::duration queued, Clock::duration running,
                Clock::time_point now);

// Fields of a run given directly by a test, past the automatic life cycle.
struct FixedRun {
  FixedRun(RunRecord given, std::optional<std::int64_t> lines = std::nullopt, bool grow = false,
           std::optional<std::string> ending = std::nullopt, Clock::duration after = {})
      : record(std::move(given)),
        log_lines(lines),
        log_grow(grow),
        final_state(std::move(ending)),
        final_after(after) {}

  RunRecord record;  // State, times and usage are taken as given
  std::optional<std::int64_t> log_lines;
  bool log_grow;
  // When given, the run reports this State once `final_after` has passed on the service's
  // clock, and the moment it did as its EndTime unless the record gave one.
  std::optional<std::string> final_state;
  Clock::duration final_after;
};

// One page of a listing, newest first, and how many the workspace has in all.
template <class R>
struct Page {
  std::int64_t total = 0;
  std::vector<R> items;
};

class State {
 public:
  // `base_url` is where the service is reached ("http://127.0.0.1:PORT"), for the web UI
  // and log addresses of runs.
  State(Pace pace, std::string base_url, TimeSource now = Clock::now);

  // ---- job runs, any engine ----

  // A new run from the submitted record (WorkspaceId, Name, ReleaseVersion, submission).
  RunRecord Start(RunRecord submitted);
  platform::Result<RunRecord> Get(Engine engine, const std::string& workspace,
                                  const std::string& id);
  // All or nothing: one unknown id cancels none. Finished runs stay as they ended.
  platform::Status Cancel(Engine engine, const std::string& workspace,
                          const std::vector<std::string>& ids);
  // Freezes a run that has not ended; again on a suspended run changes nothing.
  platform::Status Suspend(Engine engine, const std::string& workspace, const std::string& id);
  // Starts the run's life cycle over, whatever state it is in.
  platform::Status Restart(Engine engine, const std::string& workspace, const std::string& id);
  // The newest `max_results` runs (10 when not positive).
  // `lag`: the runs submitted that recently are left out, as a lagging index would.
  Page<RunRecord> List(Engine engine, const std::string& workspace, std::int64_t max_results,
                       std::chrono::milliseconds lag = {});

  template <class R>
  R Start(R submitted) {
    return std::get<R>(Start(RunRecord(std::move(submitted))));
  }
  template <class R>
  platform::Result<R> Get(const std::string& workspace, const std::string& id) {
    auto run = Get(kEngineOf<R>, workspace, id);
    if (!run) return std::unexpected(run.error());
    return std::get<R>(std::move(*run));
  }
  template <class R>
  Page<R> List(const std::string& workspace, std::int64_t max_results,
               std::chrono::milliseconds lag = {}) {
    auto page = List(kEngineOf<R>, workspace, max_results, lag);
    Page<R> typed{page.total, {}};
    for (auto& run : page.items) typed.items.push_back(std::get<R>(std::move(run)));
    return typed;
  }

  std::string CreateFixed(FixedRun run);
  // How the next run Start makes ends: its state, how long after its start, and why; and the
  // id it takes.
  struct NextRun {
    std::string final_state;
    Clock::duration after{};
    std::string error_reason;
    std::string job_run_id;  // empty, or taken: one of the service's own
  };
  void SetNextRun(NextRun next);
  // Finished Spark runs in the past, oldest first, so a listing has something to show.
  void Preload(const std::string& workspace, std::int64_t count);

  // What the workspace's running runs hold now, all engines together.
  struct Usage {
    std::int64_t compute_units = 0;
    std::int64_t gpus = 0;
  };
  Usage RunningUsage(const std::string& workspace);

  // ---- what the browser pages show ----

  // A run of any engine and workspace, by its id alone, with the lines its log holds now.
  struct Snapshot {
    RunRecord record;
    std::int64_t log_total = 0;
  };
  std::optional<Snapshot> Find(const std::string& id);
  // The newest `limit` runs of one workspace (of all when empty) and of one engine (of all
  // when absent); the total counts every run that matches.
  Page<RunRecord> Recent(const std::string& workspace, std::optional<Engine> engine,
                         std::size_t limit);

  // ---- driver logs (Spark) ----

  // Lines the run's log holds now; absent for a run this workspace does not have.
  std::optional<std::int64_t> LogTotal(const std::string& workspace, const std::string& id);
  // Fixes the log length from now on; it keeps growing while the run runs when `grow`.
  platform::Status SetLog(const std::string& id, std::int64_t lines, bool grow);

  // ---- volumes ----

  // Names are unique within a workspace.
  platform::Result<datas::GetJuiceFsRspData> CreateVolume(const datas::CreateJuiceFsRequest& r);
  // A volume with the fields given (id and status filled when empty), for tests.
  platform::Result<datas::GetJuiceFsRspData> CreateFixedVolume(datas::GetJuiceFsRspData volume);
  platform::Status DeleteVolume(const std::string& workspace, const std::string& id);
  Page<datas::GetJuiceFsRspData> ListVolumes(const std::string& workspace,
                                             std::int64_t max_results);

  // ---- sync jobs ----

  // The volume must exist in the workspace and the token must be its token.
  platform::Result<datas::JuiceFsSyncJobRspData> CreateSyncJob(
      const datas::CreateJuiceFsSyncJobRequest& request);
  // A sync job with the fields given, which does not move, for tests.
  datas::JuiceFsSyncJobRspData CreateFixedSyncJob(datas::JuiceFsSyncJobRspData job);
  Page<datas::JuiceFsSyncJobRspData> ListSyncJobs(const std::string& workspace,
                                                  std::int64_t max_results);

  // ---- the clock ----

  // Moves the service's time forward, so tests see runs move without waiting.
  void Advance(Clock::duration by);
  Clock::time_point Now();

 private:
  struct Run {
    RunRecord record;  // the parts that do not move
    Clock::time_point submitted;
    Cycle cycle;
    bool fixed = false;  // a test gave the state; it does not move but on its schedule
    std::optional<std::string> final_state;  // a fixed run's scheduled ending
    Clock::duration final_after{};           // counted from the cycle's begin
    std::string final_reason;                // its ErrorReason from then on
    std::int64_t log_base = 0;
    std::optional<Clock::time_point> log_base_time;  // absent: counted from the run's start
    bool log_grow = true;
  };
  struct SyncJob {
    datas::JuiceFsSyncJobRspData record;
    Clock::time_point created;
    bool fixed = false;
  };

  Clock::time_point now() const;
  Run* find(Engine engine, const std::string& workspace, const std::string& id);
  RunRecord view(const Run& run, Clock::time_point now) const;
  void settle(Run& run, Clock::time_point now) const;
  datas::JuiceFsSyncJobRspData view(const SyncJob& job, Clock::time_point now) const;
  std::int64_t logTotal(const Run& run, Clock::time_point now) const;
  bool idTaken(const std::string& id) const;
  std::string newId(std::string_view prefix);
  Run& add(Run run);
  const datas::GetJuiceFsRspData* findVolumeByName(const std::string& workspace,
                                                   const std::string& name) const;

  const Pace pace_;
  const std::string base_url_;
  const TimeSource time_source_;
  std::mutex mutex_;
  Clock::duration advanced_{};
  std::vector<Run> runs_;  // in submission order
  std::unordered_map<std::string, std::size_t> index_;
  std::map<std::pair<std::string, Engine>, std::int64_t> runs_per_workspace_;
  std::vector<datas::GetJuiceFsRspData> volumes_;  // in creation order
  std::vector<SyncJob> sync_jobs_;                 // in creation order
  std::optional<NextRun> next_run_;
};

// "2026-12-15 08:00:00" in local time.
std::string FormatTime(Clock::time_point when);

// Random lower-case hexadecimal text of 2 * `bytes` characters.
std::string RandomHex(std::size_t bytes);

}  // namespace service
