#include "service/state.h"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <utility>

namespace service {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A driver log never claims more lines than this, whatever the pace and the uptime.
constexpr std::int64_t kMaxLogLines = 1'000'000'000;

constexpr std::string_view kSubmitted = "Submitted";
constexpr std::string_view kRunning = "Running";
constexpr std::string_view kSucceeded = "Succeeded";
constexpr std::string_view kCancelled = "Cancelled";

bool isFinal(std::string_view state) {
  return state == kSucceeded || state == kCancelled || state == "Failed";
}

// Compute units a run holds while it runs: driver cores plus all executor cores.
std::int64_t coresOf(const datas::SparkSubmitData& data) {
  std::int64_t cores = std::max<std::int64_t>(data.SparkDriverCores, 0) +
                       std::max<std::int64_t>(data.SparkExecutorCores, 0) *
                           std::max<std::int64_t>(data.SparkNumExecutors, 0);
  return std::clamp<std::int64_t>(cores, 1, 1'000'000);
}

std::int64_t wholeSeconds(Clock::duration d) { return duration_cast<seconds>(d).count(); }

}  // namespace

std::string FormatTime(Clock::time_point when) {
  std::time_t t = Clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, n);
}

std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
    std::random_device device;  // identifiers, not keys: a weaker source still serves
    for (auto& b : raw) b = static_cast<unsigned char>(device());
  }
  std::string text;
  for (unsigned char b : raw) text += fmt::format("{:02x}", b);
  return text;
}

State::State(Pace pace, std::string base_url) : pace_(pace), base_url_(std::move(base_url)) {}

std::string State::newRunId() {
  for (;;) {
    std::string id = "jr-" + RandomHex(8);
    if (!index_.contains(id)) return id;
  }
}

State::Run& State::add(Run run) {
  index_[run.record.JobRunId] = runs_.size();
  ++per_workspace_[run.record.WorkspaceId];
  runs_.push_back(std::move(run));
  return runs_.back();
}

State::Run* State::find(const std::string& workspace, const std::string& id) {
  auto it = index_.find(id);
  if (it == index_.end()) return nullptr;
  Run& run = runs_[it->second];
  return run.record.WorkspaceId == workspace ? &run : nullptr;
}

datas::GetJobRunResponseBodyJobRun State::view(const Run& run, Clock::time_point now) const {
  datas::GetJobRunResponseBodyJobRun rec = run.record;
  if (run.fixed) return rec;
  rec.SubmitTime = FormatTime(run.submitted);
  const auto started = run.submitted + pace_.state_interval;
  auto ended = started + pace_.state_interval;
  bool cancelled = run.cancelled && *run.cancelled < ended;
  if (cancelled) ended = *run.cancelled;
  if (!cancelled && now < started) {
    rec.State = kSubmitted;
    return rec;
  }
  if (cancelled && ended < started) {
    rec.State = kCancelled;
    rec.EndTime = FormatTime(ended);
    return rec;
  }
  rec.StartTime = FormatTime(started);
  rec.ResourceUsage = coresOf(rec.SparkSubmitData);
  if (!cancelled && now < ended) {
    rec.State = kRunning;
    rec.RunningTime = wholeSeconds(now - started);
    return rec;
  }
  rec.State = cancelled ? kCancelled : kSucceeded;
  rec.EndTime = FormatTime(ended);
  rec.RunningTime = wholeSeconds(ended - started);
  return rec;
}

std::int64_t State::logTotal(const Run& run, Clock::time_point now) const {
  std::optional<Clock::time_point> from, to;
  if (run.fixed) {
    if (run.record.State == kRunning) from = run.submitted, to = now;
  } else {
    from = run.submitted + pace_.state_interval;
    to = std::min(now, *from + pace_.state_interval);
    if (run.cancelled) to = std::min(*to, *run.cancelled);
  }
  std::int64_t total = run.log_base;
  if (run.log_grow && from) {
    if (run.log_base_time) from = std::max(*from, *run.log_base_time);
    if (*to > *from) {
      std::int64_t poll = std::max<std::int64_t>(pace_.log_poll.count(), 1);
      std::int64_t ms = duration_cast<milliseconds>(*to - *from).count() / poll * poll;
      ms = std::min<std::int64_t>(ms, 1'000'000'000'000);  // some 30 years
      total += ms * pace_.log_lines_per_second / 1000;
    }
  }
  return std::clamp<std::int64_t>(total, 0, kMaxLogLines);
}

datas::GetJobRunResponseBodyJobRun State::Start(const datas::StartJobRunRequest& request) {
  std::lock_guard lock(mutex_);
  Run run;
  run.record.JobRunId = newRunId();
  run.record.WorkspaceId = request.WorkspaceId;
  run.record.Name = request.SparkSubmitData.Name;
  run.record.ReleaseVersion = request.ReleaseVersion;
  run.record.WebUI = fmt::format("{}/ui/{}", base_url_, run.record.JobRunId);
  run.record.SparkSubmitData = request.SparkSubmitData;
  const auto now = Clock::now();
  run.submitted = now;
  run.log_base = pace_.preload_log_lines;
  return view(add(std::move(run)), now);
}

platform::Result<datas::GetJobRunResponseBodyJobRun> State::Get(const std::string& workspace,
                                                                const std::string& id) {
  std::lock_guard lock(mutex_);
  const Run* run = find(workspace, id);
  if (!run) return platform::Fail("job run not found: " + id);
  return view(*run, Clock::now());
}

platform::Status State::Cancel(const std::string& workspace, const std::vector<std::string>& ids) {
  std::lock_guard lock(mutex_);
  std::vector<Run*> targets;
  for (const auto& id : ids) {
    Run* run = find(workspace, id);
    if (!run) return platform::Fail("job run not found: " + id);
    targets.push_back(run);
  }
  const auto now = Clock::now();
  for (Run* run : targets) {
    if (isFinal(view(*run, now).State)) continue;  // a finished run stays as it ended
    if (run->fixed) {
      run->record.State = kCancelled;
      run->record.EndTime = FormatTime(now);
    } else {
      run->cancelled = now;
    }
  }
  return {};
}

datas::ListJobRunsResponseBody State::List(const std::string& workspace, std::int64_t max_results) {
  std::lock_guard lock(mutex_);
  datas::ListJobRunsResponseBody body;
  body.MaxResults = max_results;
  auto count = per_workspace_.find(workspace);
  body.TotalCount = count == per_workspace_.end() ? 0 : count->second;
  const std::int64_t limit = max_results > 0 ? max_results : 10;
  const auto now = Clock::now();
  std::vector<datas::ListJobRunResponseBodyJobRun> rows;
  for (auto it = runs_.rbegin(); it != runs_.rend() && std::ssize(rows) < limit; ++it) {
    if (it->record.WorkspaceId != workspace) continue;
    auto rec = view(*it, now);
    datas::ListJobRunResponseBodyJobRun row;
    row.AppId = "spark-" + rec.JobRunId.substr(rec.JobRunId.starts_with("jr-") ? 3 : 0);
    row.AppName = rec.Name;
    row.AppStatus = rec.State;
    row.JobRunId = rec.JobRunId;
    row.SubmitTime = rec.SubmitTime;
    row.StartTime = rec.StartTime;
    row.EndTime = rec.EndTime;
    row.ReleaseVersion = rec.ReleaseVersion;
    row.ResourceUsage = rec.ResourceUsage;
    row.GpuResourceUsage = rec.GpuResourceUsage;
    rows.push_back(std::move(row));
  }
  body.JobRuns = std::move(rows);
  return body;
}

std::optional<std::int64_t> State::LogTotal(const std::string& workspace, const std::string& id) {
  std::lock_guard lock(mutex_);
  const Run* run = find(workspace, id);
  if (!run) return std::nullopt;
  return logTotal(*run, Clock::now());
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
  run.log_base_time = Clock::now();
  run.log_grow = grow;
  return {};
}

std::string State::CreateFixed(FixedRun fixed) {
  std::lock_guard lock(mutex_);
  Run run;
  run.record = std::move(fixed.record);
  if (run.record.JobRunId.empty() || index_.contains(run.record.JobRunId)) {
    run.record.JobRunId = newRunId();
  }
  run.submitted = Clock::now();
  if (run.record.SubmitTime.empty()) run.record.SubmitTime = FormatTime(run.submitted);
  if (run.record.WebUI.empty()) {
    run.record.WebUI = fmt::format("{}/ui/{}", base_url_, run.record.JobRunId);
  }
  run.fixed = true;
  run.log_base =
      std::clamp<std::int64_t>(fixed.log_lines.value_or(pace_.preload_log_lines), 0, kMaxLogLines);
  if (fixed.log_lines) {
    run.log_base_time = run.submitted;
    run.log_grow = fixed.log_grow;
  }
  return add(std::move(run)).record.JobRunId;
}

void State::Preload(const std::string& workspace, std::int64_t count) {
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  runs_.reserve(runs_.size() + static_cast<std::size_t>(count));
  for (std::int64_t i = 1; i <= count; ++i) {
    Run run;
    run.record.JobRunId = newRunId();
    run.record.WorkspaceId = workspace;
    run.record.Name = fmt::format("preload-{:06}", i);
    run.record.ReleaseVersion = "3.4.3";
    run.record.WebUI = fmt::format("{}/ui/{}", base_url_, run.record.JobRunId);
    run.record.SparkSubmitData.Name = run.record.Name;
    run.submitted = now - 2 * pace_.state_interval - seconds(count - i + 1);
    run.log_base = pace_.preload_log_lines;
    add(std::move(run));
  }
}

std::int64_t State::RunningUsage(const std::string& workspace) {
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  std::int64_t used = 0;
  for (const auto& run : runs_) {
    if (run.record.WorkspaceId != workspace) continue;
    auto rec = view(run, now);
    if (rec.State == kRunning) used += rec.ResourceUsage;
  }
  return used;
}

}  // namespace service
