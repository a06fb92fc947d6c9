#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "service/state.h"

namespace service {
namespace {

using std::chrono::seconds;
using SparkRun = datas::GetJobRunResponseBodyJobRun;
using FlinkRun = datas::GetFlinkJobRunRspData;
using RayRun = datas::GetRayJobRunRspData;

// 2026-12-15 08:00:00 UTC.
const Clock::time_point kT0 = Clock::from_time_t(1797321600);

// Times are shown in local time; the expected texts below are written for UTC.
class UtcZone {
 public:
  UtcZone() {
    // The text is copied because the setenv call below may invalidate the pointer that getenv
    // returned.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  ~UtcZone() {
    // An unset TZ differs from an empty one, so a variable that did not exist is removed again and
    // not set to an empty text.
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Each test gets a fresh fixture, and with it an empty State whose clock starts at kT0.
class ServiceState : public ::testing::Test {
 protected:
  static Pace pace() {
    Pace p;
    // With this interval a started run is Submitted from 0 s, Running from 2 s and Succeeded from
    // 4 s. The times expected throughout the tests rest on these steps.
    p.state_interval = seconds(2);
    return p;
  }

  // Starts a run that uses 1 + 2 * 2 = 5 compute units while it is running. No id is given, so
  // State assigns one, and the returned record shows the run as just submitted.
  FlinkRun flink(const std::string& workspace = "ws") {
    FlinkRun run;
    run.WorkspaceId = workspace;
    run.Name = "wordcount";
    run.ReleaseVersion = "v1_19";
    run.Submission.Name = "wordcount";
    run.Submission.JobCores = 1;
    run.Submission.TaskCores = 2;
    run.Submission.NumTasks = 2;
    return state.Start(run);
  }

  // Starts a run that uses 1 + 2 * 1 = 3 compute units and 2 * 1 = 2 GPUs while it is running.
  RayRun ray(const std::string& name = "train") {
    RayRun run;
    run.WorkspaceId = "ws";
    run.Name = name;
    run.Submission.RayHeadCores = 1;
    run.Submission.RayWorkerCores = 1;
    run.Submission.RayWorkerNum = 2;
    run.Submission.RayWorkerGpus = 1;
    return state.Start(run);
  }

  // Folds the state and the error message into one text, so a single comparison covers both
  // outcomes. R selects the engine, and asking with the wrong type gives the not-found error.
  template <class R>
  std::string stateOf(const std::string& id, const std::string& workspace = "ws") {
    auto run = state.Get<R>(workspace, id);
    return run ? run->State : "error: " + run.error().Message();
  }

  // Members are built in this order and destroyed in reverse: the zone is set before State exists
  // and restored after it is gone, and now has its value before the clock function can read it.
  UtcZone zone;
  Clock::time_point now = kT0;
  State state{pace(), "http://svc", [this] { return now; }};
};

TEST(ServiceLifeCycle, FollowsTheClockAndItsHalts) {
  const auto s = [](int n) { return kT0 + seconds(n); };
  // The cycle lists the submit, suspend and cancel times in that order. The plain numbers are
  // seconds after kT0, and an empty started or ended means that the run never got that far.
  struct Case {
    std::string name;
    Cycle cycle;
    int now;
    std::string_view state;
    std::optional<int> started, ended;
    std::int64_t running;
  } cases[] = {
      {"queued", {kT0, {}, {}}, 1, kSubmitted, {}, {}, 0},
      {"running", {kT0, {}, {}}, 3, kRunning, 2, {}, 1},
      {"ended", {kT0, {}, {}}, 9, kSucceeded, 2, 4, 2},
      {"cancelled while queued", {kT0, {}, s(1)}, 9, kCancelled, {}, 1, 0},
      {"cancelled while running", {kT0, {}, s(3)}, 9, kCancelled, 2, 3, 1},
      {"suspended while running", {kT0, s(3), {}}, 9, kSuspended, 2, {}, 1},
      {"suspended, then cancelled", {kT0, s(3), s(8)}, 9, kCancelled, 2, 8, 1},
      {"halted after its end", {kT0, s(5), {}}, 9, kSucceeded, 2, 4, 2},
  };
  for (const auto& c : cases) {
    // Both stretches last 2 s, so an undisturbed run starts at 2 and ends at 4. Suspended at 3 and
    // cancelled at 8, it has run for 1 s but ends at 8; a halt at 5 comes after the end and
    // changes nothing.
    Timeline line = Follow(c.cycle, seconds(2), seconds(2), s(c.now));
    EXPECT_EQ(line.state, c.state) << c.name;
    EXPECT_EQ(line.started, c.started ? std::optional(s(*c.started)) : std::nullopt) << c.name;
    EXPECT_EQ(line.ended, c.ended ? std::optional(s(*c.ended)) : std::nullopt) << c.name;
    EXPECT_EQ(line.running_seconds, c.running) << c.name;
  }
}

TEST_F(ServiceState, SparkRunMovesThroughItsStates) {
  SparkRun submitted;
  submitted.WorkspaceId = "ws";
  submitted.Name = "pi";
  submitted.SparkSubmitData.SparkDriverCores = 1;
  submitted.SparkSubmitData.SparkExecutorCores = 2;
  submitted.SparkSubmitData.SparkNumExecutors = 3;
  SparkRun run = state.Start(submitted);
  EXPECT_TRUE(run.JobRunId.starts_with("jr-")) << run.JobRunId;
  EXPECT_EQ(run.State, "Submitted");
  EXPECT_EQ(run.SubmitTime, "2026-12-15 08:00:00");
  EXPECT_EQ(run.WebUI, "http://svc/ui/" + run.JobRunId);
  // Usage counts only while the run is Running, so it is still zero here.
  EXPECT_EQ(run.ResourceUsage, 0);

  now = kT0 + seconds(3);
  auto running = state.Get<SparkRun>("ws", run.JobRunId);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->State, "Running");
  EXPECT_EQ(running->StartTime, "2026-12-15 08:00:02");
  // Counted from the start at 2 s and not from the submission: 3 - 2 = 1.
  EXPECT_EQ(running->RunningTime, 1);
  EXPECT_EQ(running->ResourceUsage, 7);  // 1 driver core + 3 executors of 2

  // Nobody reads the run between 3 s and 60 s, yet the end must show as 08:00:04 with 2 s of
  // running. The times come from the cycle and not from the moment of the poll.
  now = kT0 + seconds(60);
  auto done = state.Get<SparkRun>("ws", run.JobRunId);
  EXPECT_EQ(done->State, "Succeeded");
  EXPECT_EQ(done->EndTime, "2026-12-15 08:00:04");
  EXPECT_EQ(done->RunningTime, 2);
}

TEST_F(ServiceState, FlinkAndRayRunsShareTheLifeCycleAndCarryLogAddresses) {
  FlinkRun f = flink();
  RayRun r = ray();
  EXPECT_EQ(f.Log, "http://svc/ui/" + f.JobRunId + "#log");
  EXPECT_EQ(r.Log, "http://svc/ui/" + r.JobRunId + "#log");
  EXPECT_EQ(f.Submission.Name, "wordcount");
  EXPECT_NE(f.JobRunId, r.JobRunId);
  EXPECT_EQ(state.RunningUsage("ws").compute_units, 0);

  // Exactly on the boundary: a run counts as Running from the second at which its queueing ends.
  now = kT0 + seconds(2);
  auto fr = state.Get<FlinkRun>("ws", f.JobRunId);
  auto rr = state.Get<RayRun>("ws", r.JobRunId);
  EXPECT_EQ(fr->State, "Running");
  EXPECT_EQ(fr->ResourceUsage, 5);  // 1 job manager core + 2 task managers of 2
  EXPECT_EQ(rr->State, "Running");
  EXPECT_EQ(rr->ResourceUsage, 3);
  EXPECT_EQ(rr->GpuResourceUsage, 2);
  auto usage = state.RunningUsage("ws");
  // The workspace total adds up both engines: 5 from the Flink run and 3 from the Ray run.
  EXPECT_EQ(usage.compute_units, 8);
  EXPECT_EQ(usage.gpus, 2);
  EXPECT_EQ(state.RunningUsage("other").compute_units, 0);

  // The end boundary is inclusive too, and a finished run drops out of the workspace usage at
  // once.
  now = kT0 + seconds(4);
  EXPECT_EQ(stateOf<FlinkRun>(f.JobRunId), "Succeeded");
  EXPECT_EQ(stateOf<RayRun>(r.JobRunId), "Succeeded");
  EXPECT_EQ(state.RunningUsage("ws").compute_units, 0);
}

// A wrong engine or workspace gives the same message as an id that does not exist, so the answer
// does not tell the cases apart.
TEST_F(ServiceState, RunsAreFoundOnlyByTheirEngineAndWorkspace) {
  FlinkRun f = flink();
  EXPECT_EQ(stateOf<FlinkRun>(f.JobRunId), "Submitted");
  EXPECT_EQ(stateOf<SparkRun>(f.JobRunId), "error: job run not found: " + f.JobRunId);
  EXPECT_EQ(stateOf<RayRun>(f.JobRunId), "error: job run not found: " + f.JobRunId);
  EXPECT_EQ(stateOf<FlinkRun>(f.JobRunId, "other"), "error: job run not found: " + f.JobRunId);
  EXPECT_EQ(stateOf<FlinkRun>("jr-nope"), "error: job run not found: jr-nope");
}

TEST_F(ServiceState, CancelIsAllOrNothingOnItsOwnEngine) {
  FlinkRun a = flink();
  FlinkRun b = flink();
  RayRun r = ray();
  // The valid id comes first on purpose. If ids were cancelled one by one as they were looked up,
  // this run would already be halted when the second id fails.
  auto partly = state.Cancel(Engine::kFlink, "ws", {a.JobRunId, "jr-nope"});
  ASSERT_FALSE(partly);
  EXPECT_EQ(partly.error().Message(), "job run not found: jr-nope");
  // The Ray run exists, but under the Flink engine it counts as unknown, so this call must also
  // leave both runs alone.
  EXPECT_FALSE(state.Cancel(Engine::kFlink, "ws", {a.JobRunId, r.JobRunId}));
  EXPECT_EQ(stateOf<FlinkRun>(a.JobRunId), "Submitted");
  EXPECT_EQ(stateOf<RayRun>(r.JobRunId), "Submitted");

  now = kT0 + seconds(3);
  ASSERT_TRUE(state.Cancel(Engine::kFlink, "ws", {a.JobRunId, b.JobRunId}));
  auto cancelled = state.Get<FlinkRun>("ws", b.JobRunId);
  EXPECT_EQ(cancelled->State, "Cancelled");
  EXPECT_EQ(cancelled->EndTime, "2026-12-15 08:00:03");
  now = kT0 + seconds(60);
  EXPECT_EQ(stateOf<FlinkRun>(a.JobRunId), "Cancelled");
  EXPECT_EQ(stateOf<RayRun>(r.JobRunId), "Succeeded");
  // A finished run stays as it ended.
  ASSERT_TRUE(state.Cancel(Engine::kRay, "ws", {r.JobRunId}));
  // Cancelling a finished run reports success but changes nothing, whereas suspending one is an
  // error.
  EXPECT_EQ(stateOf<RayRun>(r.JobRunId), "Succeeded");
}

TEST_F(ServiceState, SuspendFreezesAndRestartStartsOver) {
  FlinkRun f = flink();
  now = kT0 + seconds(3);
  ASSERT_TRUE(state.Suspend(Engine::kFlink, "ws", f.JobRunId));
  now = kT0 + seconds(60);
  auto suspended = state.Get<FlinkRun>("ws", f.JobRunId);
  EXPECT_EQ(suspended->State, "Suspended");
  // The running time froze at the suspension, 3 - 2 = 1, although 57 more seconds have passed.
  EXPECT_EQ(suspended->RunningTime, 1);
  EXPECT_EQ(suspended->EndTime, "");
  EXPECT_EQ(state.RunningUsage("ws").compute_units, 0);
  EXPECT_TRUE(state.Suspend(Engine::kFlink, "ws", f.JobRunId));  // again: no change
  EXPECT_EQ(stateOf<FlinkRun>(f.JobRunId), "Suspended");

  // The cycle begins again at 60 s, so the new start is 60 + 2 = 62 s, shown as 08:01:02. The
  // submit time keeps its first value.
  ASSERT_TRUE(state.Restart(Engine::kFlink, "ws", f.JobRunId));
  EXPECT_EQ(stateOf<FlinkRun>(f.JobRunId), "Submitted");
  now += seconds(2);
  auto restarted = state.Get<FlinkRun>("ws", f.JobRunId);
  EXPECT_EQ(restarted->State, "Running");
  EXPECT_EQ(restarted->SubmitTime, "2026-12-15 08:00:00");
  EXPECT_EQ(restarted->StartTime, "2026-12-15 08:01:02");
  // At 64 s the restarted run has had its full 2 s of running and is finished, which is why the
  // suspension is refused.
  now += seconds(2);
  auto refused = state.Suspend(Engine::kFlink, "ws", f.JobRunId);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(),
            "job run " + f.JobRunId + " is Succeeded and cannot be suspended");
  ASSERT_TRUE(state.Restart(Engine::kFlink, "ws", f.JobRunId));  // a finished run may restart
  EXPECT_EQ(stateOf<FlinkRun>(f.JobRunId), "Submitted");

  // Both member functions must keep the same signature, because the element type of this list is
  // deduced from them.
  for (auto change : {&State::Suspend, &State::Restart}) {
    auto unknown = (state.*change)(Engine::kFlink, "ws", "jr-nope");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().Message(), "job run not found: jr-nope");
  }
}

TEST_F(ServiceState, UsageFiguresSaturate) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The plain sum, kMax + kMax * kMax, would overflow a signed 64-bit integer, which is undefined
  // behaviour. The usage computed for a started run stops at 1,000,000 instead.
  SparkRun huge;
  huge.WorkspaceId = "huge";
  huge.SparkSubmitData.SparkExecutorCores = kMax;
  huge.SparkSubmitData.SparkNumExecutors = kMax;
  huge.SparkSubmitData.SparkDriverCores = kMax;
  std::string id = state.Start(huge).JobRunId;
  now = kT0 + seconds(3);
  EXPECT_EQ(state.Get<SparkRun>("huge", id)->ResourceUsage, 1'000'000);
  EXPECT_EQ(state.RunningUsage("huge").compute_units, 1'000'000);

  // Usage given to a fixed run is not capped, so the workspace sum has to saturate by itself. Each
  // sign has its own workspace with two runs: kMax + kMax must stay at kMax, and kMin + kMin at
  // kMin.
  for (std::string_view sign : {"max", "min"}) {
    for (int i = 0; i < 2; ++i) {
      RayRun given;
      given.JobRunId = fmt::format("jr-{}-{}", sign, i);
      given.WorkspaceId = std::string(sign);
      given.State = "Running";
      given.ResourceUsage = sign == "max" ? kMax : kMin;
      given.GpuResourceUsage = sign == "max" ? kMax : kMin;
      state.CreateFixed({given, std::nullopt, false});
    }
  }
  EXPECT_EQ(state.RunningUsage("max").compute_units, kMax);
  EXPECT_EQ(state.RunningUsage("max").gpus, kMax);
  EXPECT_EQ(state.RunningUsage("min").compute_units, kMin);
  EXPECT_EQ(state.RunningUsage("min").gpus, kMin);
}

TEST_F(ServiceState, FixedRunsKeepTheirFieldsUntilChanged) {
  FlinkRun given;
  given.JobRunId = "jr-fixed";
  given.WorkspaceId = "ws";
  given.Name = "stream";
  given.State = "Running";
  given.StartTime = "2026-01-01 00:00:00";
  given.ResourceUsage = 9;
  std::string id = state.CreateFixed({given, std::nullopt, false});
  EXPECT_EQ(id, "jr-fixed");
  // A started run would have ended long ago; this one has no ending, so it still shows Running
  // after ten minutes.
  now = kT0 + seconds(600);
  auto got = state.Get<FlinkRun>("ws", id);
  EXPECT_EQ(got->State, "Running");
  EXPECT_EQ(got->StartTime, "2026-01-01 00:00:00");
  // No submit time was given, so it is filled in from the clock at creation, while the given start
  // time is kept.
  EXPECT_EQ(got->SubmitTime, "2026-12-15 08:00:00");
  EXPECT_EQ(got->ResourceUsage, 9);
  EXPECT_EQ(got->WebUI, "http://svc/ui/jr-fixed");
  EXPECT_EQ(got->Log, "http://svc/ui/jr-fixed#log");
  EXPECT_EQ(state.RunningUsage("ws").compute_units, 9);

  ASSERT_TRUE(state.Suspend(Engine::kFlink, "ws", id));
  EXPECT_EQ(stateOf<FlinkRun>(id), "Suspended");
  ASSERT_TRUE(state.Restart(Engine::kFlink, "ws", id));
  // A restarted fixed run returns to the State it was given and does not pass through Submitted.
  EXPECT_EQ(stateOf<FlinkRun>(id), "Running");
  ASSERT_TRUE(state.Cancel(Engine::kFlink, "ws", {id}));
  got = state.Get<FlinkRun>("ws", id);
  EXPECT_EQ(got->State, "Cancelled");
  EXPECT_EQ(got->EndTime, "2026-12-15 08:10:00");

  // One id scheme: a taken id, of whatever kind, is never given twice.
  std::string again = state.CreateFixed({given, std::nullopt, false});
  // The id is taken even though its run has been cancelled, so the second run gets a new one.
  EXPECT_NE(again, "jr-fixed");
  datas::GetJuiceFsRspData volume;
  // The id belongs to a run, not a volume, but the volume is still refused it and gets a generated
  // id.
  volume.JuiceFsId = "jr-fixed";
  volume.WorkspaceId = "ws";
  volume.Name = "v";
  auto created = state.CreateFixedVolume(volume);
  ASSERT_TRUE(created);
  EXPECT_TRUE(created->JuiceFsId.starts_with("jfs-")) << created->JuiceFsId;
}

// A fixed run with an ending shows its given State until the duration has passed on the
// service's clock, then the ending, alike in Get, in the listing and on the browser page.
TEST_F(ServiceState, ScheduledRunsEndAfterTheirDuration) {
  struct Case {
    Engine engine;
    std::string state, final_state, end_time;
    int duration_s;
    std::string shown_end;  // EndTime once ended
  } cases[] = {
      {Engine::kSpark, "Running", "Failed", "", 5, "2026-12-15 08:00:05"},
      {Engine::kFlink, "Submitted", "SUCCEEDED", "", 0, "2026-12-15 08:00:00"},
      {Engine::kRay, "Running", "Weird", "2030-01-01 00:00:00", 5, "2030-01-01 00:00:00"},
      {Engine::kSpark, "Running", "", "", 5, "2026-12-15 08:00:05"},
  };
  for (const auto& c : cases) {
    // This hides the fixture's state. Its clock function still reads the fixture's now, which
    // stays at kT0 here, so Advance alone moves the time and its effect ends with the case.
    State state{pace(), "http://svc", [this] { return now; }};  // each case on its own clock
    const std::string name =
        fmt::format("{} {} -> {}", EngineName(c.engine), c.state, c.final_state);
    // Each branch is wrapped in RunRecord because the conditional operator needs one common type
    // for the three engines.
    RunRecord given = c.engine == Engine::kSpark   ? RunRecord(SparkRun{})
                      : c.engine == Engine::kFlink ? RunRecord(FlinkRun{})
                                                   : RunRecord(RayRun{});
    std::visit(
        [&](auto& r) {
          r.WorkspaceId = "sched";
          r.State = c.state;
          r.EndTime = c.end_time;
        },
        given);
    std::string id =
        state.CreateFixed({given, std::nullopt, false, c.final_state, seconds(c.duration_s)});
    // Reads the run by Get, List and Find, requires all three to agree, and returns the state and
    // end time joined by a bar. A limit of 1 is enough, since each State holds a single run.
    auto shown = [&] {
      auto got = state.Get(c.engine, "sched", id);
      EXPECT_TRUE(got) << name;
      auto listed = state.List(c.engine, "sched", 1);
      EXPECT_EQ(listed.items.size(), 1u) << name;
      auto fields = [](const RunRecord& r) {
        return std::visit([](const auto& x) { return x.State + "|" + x.EndTime; }, r);
      };
      EXPECT_EQ(fields(listed.items.at(0)), fields(*got)) << name;
      EXPECT_EQ(fields(state.Find(id)->record), fields(*got)) << name;
      return fields(*got);
    };
    // With a duration of zero the ending applies from creation, so there is no earlier state to
    // check.
    if (c.duration_s > 0) {
      // Read several times because a poll must not move the run along; only the clock may do that.
      for (int poll = 0; poll < 3; ++poll) EXPECT_EQ(shown(), c.state + "|" + c.end_time) << name;
      // Stops one millisecond short, at 4.999 s for a 5 s duration, to show that the ending comes
      // exactly when the duration is reached.
      state.Advance(seconds(c.duration_s) - std::chrono::milliseconds(1));
      EXPECT_EQ(shown(), c.state + "|" + c.end_time) << name;
      state.Advance(std::chrono::milliseconds(1));
    }
    for (int poll = 0; poll < 3; ++poll) {
      EXPECT_EQ(shown(), c.final_state + "|" + c.shown_end) << name;
    }
    // The end time stays at creation plus duration, or at the given EndTime, however late the run
    // is read.
    state.Advance(seconds(600));
    EXPECT_EQ(shown(), c.final_state + "|" + c.shown_end) << name;
  }
}

// Halting a run takes it off its schedule; a restart puts it back on, from the restart.
TEST_F(ServiceState, HaltedScheduledRunsKeepTheirHalt) {
  // Makes a run that would turn Failed 10 s after its creation if it were left alone.
  auto scheduled = [&](const std::string& id) {
    FlinkRun given;
    given.JobRunId = id;
    given.WorkspaceId = "ws";
    given.State = "Running";
    return state.CreateFixed({given, std::nullopt, false, "Failed", seconds(10)});
  };
  std::string cancelled = scheduled("jr-c");
  std::string suspended = scheduled("jr-s");
  std::string restarted = scheduled("jr-r");
  state.Advance(seconds(4));
  ASSERT_TRUE(state.Cancel(Engine::kFlink, "ws", {cancelled}));
  ASSERT_TRUE(state.Suspend(Engine::kFlink, "ws", suspended));
  ASSERT_TRUE(state.Restart(Engine::kFlink, "ws", restarted));
  // The clock is now at 14 s. The original schedule would have ended all three runs at 10 s, but
  // the restarted one counts its 10 s from 4 s and so fails at exactly 14 s, shown as 08:00:14.
  state.Advance(seconds(10));
  EXPECT_EQ(stateOf<FlinkRun>(cancelled), "Cancelled");
  EXPECT_EQ(state.Get<FlinkRun>("ws", cancelled)->EndTime, "2026-12-15 08:00:04");
  EXPECT_EQ(stateOf<FlinkRun>(suspended), "Suspended");
  EXPECT_EQ(stateOf<FlinkRun>(restarted), "Failed");
  EXPECT_EQ(state.Get<FlinkRun>("ws", restarted)->EndTime, "2026-12-15 08:00:14");
  // An ended run stays as it ended.
  ASSERT_TRUE(state.Cancel(Engine::kFlink, "ws", {restarted}));
  EXPECT_EQ(stateOf<FlinkRun>(restarted), "Failed");
}

// The driver log of a scheduled run grows while it runs, not after its ending.
TEST_F(ServiceState, ScheduledRunsLogStopsAtTheEnding) {
  SparkRun given;
  given.WorkspaceId = "ws";
  given.State = "Running";
  std::string id = state.CreateFixed({given, 0, true, "Succeeded", seconds(4)});
  state.Advance(seconds(2));
  EXPECT_EQ(state.LogTotal("ws", id), 10);
  state.Advance(seconds(60));
  // The log reached 10 in 2 s, so it reaches 20 at the ending at 4 s. If it had gone on growing at
  // that rate, it would read 310 at 62 s.
  EXPECT_EQ(state.LogTotal("ws", id), 20);
}

TEST_F(ServiceState, ListsAreNewestFirstAndBounded) {
  std::vector<std::string> ids;
  for (const char* name : {"r1", "r2", "r3"}) {
    ids.push_back(ray(name).JobRunId);
    now += seconds(1);
  }
  flink();
  auto page = state.List<RayRun>("ws", 2);
  EXPECT_EQ(page.total, 3);
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[0].Name, "r3");
  EXPECT_EQ(page.items[1].Name, "r2");
  EXPECT_EQ(page.items[0].State, "Submitted");
  EXPECT_EQ(page.items[1].State, "Running");
  for (std::int64_t unbounded : {0, -5}) {
    EXPECT_EQ(state.List<RayRun>("ws", unbounded).items.size(), 3u) << unbounded;
  }
  EXPECT_EQ(state.List<FlinkRun>("ws", 10).total, 1);
  EXPECT_EQ(state.List<SparkRun>("ws", 10).total, 0);
  EXPECT_EQ(state.List<RayRun>("other", 10).total, 0);
  // A lagging list leaves out, and does not count, the runs submitted within the lag: r3 came
  // a second after r2, which came a second after r1.
  auto lagging = state.List<RayRun>("ws", 10, std::chrono::milliseconds(1500));
  EXPECT_EQ(lagging.total, 2);
  ASSERT_EQ(lagging.items.size(), 2u);
  EXPECT_EQ(lagging.items[0].Name, "r2");
  EXPECT_EQ(state.List<RayRun>("ws", 1, std::chrono::milliseconds(1500)).items[0].Name, "r2");
}

TEST_F(ServiceState, VolumesAreCreatedListedAndDeleted) {
  datas::CreateJuiceFsRequest request;
  request.WorkspaceId = "ws";
  request.Name = "data";
  request.Token = "tok";
  request.PathPattern = "/data";
  request.StorageSize = "100Gi";
  auto created = state.CreateVolume(request);
  ASSERT_TRUE(created);
  EXPECT_TRUE(created->JuiceFsId.starts_with("jfs-")) << created->JuiceFsId;
  EXPECT_EQ(created->Status, "Ready");

  auto duplicate = state.CreateVolume(request);
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().Message(), "JuiceFs name already exists: data");
  request.WorkspaceId = "other";
  EXPECT_TRUE(state.CreateVolume(request));  // names are unique per workspace
  request.WorkspaceId = "ws";
  request.Name = "";
  EXPECT_FALSE(state.CreateVolume(request));
  request.Name = "logs";
  ASSERT_TRUE(state.CreateVolume(request));

  auto page = state.ListVolumes("ws", 10);
  // The refused duplicate, the refused empty name and the volume in the other workspace are not
  // counted.
  EXPECT_EQ(page.total, 2);
  ASSERT_EQ(page.items.size(), 2u);
  // The clock has not moved in this test, so newest first must follow the order of creation and
  // cannot rest on timestamps.
  EXPECT_EQ(page.items[0].Name, "logs");
  EXPECT_EQ(page.items[1].Name, "data");
  EXPECT_EQ(page.items[1].Token, "tok");
  EXPECT_EQ(page.items[1].PathPattern, "/data");
  EXPECT_EQ(page.items[1].StorageSize, "100Gi");
  EXPECT_EQ(state.ListVolumes("ws", 1).items.size(), 1u);

  auto unknown = state.DeleteVolume("ws", "jfs-nope");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Message(), "JuiceFs not found: jfs-nope");
  // Refused because the id belongs to another workspace; the deletion that succeeds next shows
  // that the volume was left in place.
  EXPECT_FALSE(state.DeleteVolume("other", created->JuiceFsId));
  ASSERT_TRUE(state.DeleteVolume("ws", created->JuiceFsId));
  page = state.ListVolumes("ws", 10);
  ASSERT_EQ(page.items.size(), 1u);
  EXPECT_EQ(page.items[0].Name, "logs");
  EXPECT_FALSE(state.DeleteVolume("ws", created->JuiceFsId));
}

TEST_F(ServiceState, SyncJobRunsThenFinishes) {
  datas::CreateJuiceFsSyncJobRequest request;
  request.WorkspaceId = "ws";
  request.JuiceFsName = "data";
  request.JuiceFsToken = "tok";
  request.JuiceFsPath = "/in/";
  request.Zo7Url = "bucket.example/in/";
  request.ToZo7 = true;
  // The volume is looked up by name within the workspace before its token is compared, so a job
  // can be created only once the volume exists.
  auto missing = state.CreateSyncJob(request);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "JuiceFs not found: data");

  datas::CreateJuiceFsRequest volume;
  volume.WorkspaceId = "ws";
  volume.Name = "data";
  volume.Token = "tok";
  ASSERT_TRUE(state.CreateVolume(volume));
  request.JuiceFsToken = "wrong";
  auto refused = state.CreateSyncJob(request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "JuiceFsToken does not match the token of JuiceFs data");

  request.JuiceFsToken = "tok";
  auto job = state.CreateSyncJob(request);
  ASSERT_TRUE(job);
  EXPECT_TRUE(job->JobId.starts_with("sync-")) << job->JobId;
  // A sync job has no queueing stage: it is Running from its creation and Finished 4 s later.
  EXPECT_EQ(job->Status, "Running");
  EXPECT_EQ(job->CreatedAt, "2026-12-15 08:00:00");
  EXPECT_EQ(job->StoppedAt, "");
  EXPECT_EQ(job->JuiceFsPath, "/in/");
  EXPECT_EQ(job->Zo7Url, "bucket.example/in/");
  EXPECT_TRUE(job->ToZo7);

  now = kT0 + seconds(3);
  EXPECT_EQ(state.ListSyncJobs("ws", 10).items.at(0).Status, "Running");
  now = kT0 + seconds(4);
  // Created at the very second the first job finishes, so one page shows both states, with the
  // newer job first.
  auto second = state.CreateSyncJob(request);
  auto page = state.ListSyncJobs("ws", 10);
  EXPECT_EQ(page.total, 2);
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[0].JobId, second->JobId);
  EXPECT_EQ(page.items[0].Status, "Running");
  EXPECT_EQ(page.items[1].Status, "Finished");
  EXPECT_EQ(page.items[1].StoppedAt, "2026-12-15 08:00:04");
  EXPECT_EQ(state.ListSyncJobs("ws", 1).items.size(), 1u);
  EXPECT_EQ(state.ListSyncJobs("other", 10).total, 0);
}

TEST_F(ServiceState, TheServiceClockOnlyMovesForward) {
  FlinkRun f = flink();
  // A negative step is dropped and not saved up: the later step of 2 s lands on kT0 + 2 s, not 30
  // s earlier.
  state.Advance(-seconds(30));
  EXPECT_EQ(state.Now(), kT0);
  state.Advance(seconds(2));
  EXPECT_EQ(state.Now(), kT0 + seconds(2));
  EXPECT_EQ(stateOf<FlinkRun>(f.JobRunId), "Running");
}

}  // namespace
}  // namespace service
