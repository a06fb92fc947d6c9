// The service's memory: Spark job runs by workspace, their states moving with the clock,
// and the length of each run's driver log. One mutex guards it all, since the HTTP server
// answers on several threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "datas/datas.h"
#include "platform/error.h"

namespace service {

using Clock = std::chrono::system_clock;

// How runs and logs move; fixed for the life of the process.
struct Pace {
  std::chrono::milliseconds state_interval{2000};  // Submitted -> Running -> Succeeded
  std::int64_t log_lines_per_second = 5;
  std::chrono::milliseconds log_poll{1000};  // the log grows in batches this far apart
  std::int64_t preload_log_lines = 0;        // lines every new run starts with
};

// Fields of a run given directly by a test, past the automatic life cycle.
struct FixedRun {
  datas::GetJobRunResponseBodyJobRun record;  // State, times and usage are taken as given
  std::optional<std::int64_t> log_lines;
  bool log_grow = false;
};

class State {
 public:
  // `base_url` is where the service is reached ("http://127.0.0.1:PORT"), for the web UI
  // addresses of runs.
  State(Pace pace, std::string base_url);

  datas::GetJobRunResponseBodyJobRun Start(const datas::StartJobRunRequest& request);
  platform::Result<datas::GetJobRunResponseBodyJobRun> Get(const std::string& workspace,
                                                           const std::string& id);
  // All or nothing: one unknown id cancels none.
  platform::Status Cancel(const std::string& workspace, const std::vector<std::string>& ids);
  datas::ListJobRunsResponseBody List(const std::string& workspace, std::int64_t max_results);

  // Lines the run's log holds now; absent for a run this workspace does not have.
  std::optional<std::int64_t> LogTotal(const std::string& workspace, const std::string& id);
  // Fixes the log length from now on; it keeps growing while the run runs when `grow`.
  platform::Status SetLog(const std::string& id, std::int64_t lines, bool grow);

  std::string CreateFixed(FixedRun run);
  // Finished runs in the past, oldest first, so a listing has something to show.
  void Preload(const std::string& workspace, std::int64_t count);

  // The compute units in use by running runs of the workspace.
  std::int64_t RunningUsage(const std::string& workspace);

 private:
  struct Run {
    datas::GetJobRunResponseBodyJobRun record;  // the parts that do not move
    Clock::time_point submitted;
    std::optional<Clock::time_point> cancelled;
    bool fixed = false;  // a test gave the state; it does not move
    std::int64_t log_base = 0;
    std::optional<Clock::time_point> log_base_time;  // absent: counted from the run's start
    bool log_grow = true;
  };

  Run* find(const std::string& workspace, const std::string& id);
  datas::GetJobRunResponseBodyJobRun view(const Run& run, Clock::time_point now) const;
  std::int64_t logTotal(const Run& run, Clock::time_point now) const;
  std::string newRunId();
  Run& add(Run run);

  const Pace pace_;
  const std::string base_url_;
  std::mutex mutex_;
  std::vector<Run> runs_;  // in submission order
  std::unordered_map<std::string, std::size_t> index_;
  std::unordered_map<std::string, std::int64_t> per_workspace_;
};

// "2026-12-15 08:00:00" in local time.
std::string FormatTime(Clock::time_point when);

// Random lower-case hexadecimal text of 2 * `bytes` characters.
std::string RandomHex(std::size_t bytes);

}  // namespace service
