// A retry that finds its own run, end to end on every job engine: the key carried in the
// run's settings, the look before sending and its four decisions, the look after, and the
// limits the local service plays (a list that lags, a list too short to rule a key out).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Capture;
using e2e::JsonAt;
using e2e::RunResult;
using e2e::Service;
using e2e::Workspace;

// A service whose runs move every 100 ms, a workspace for one engine, and the key's setting
// as that engine carries it.
struct KeyDesk {
  explicit KeyDesk(const e2e::JobEngine& engine)
      : service({"--state-interval-ms", "100"}), engine(engine) {
    ws.WriteStandardConnection(service.endpoint(), engine.name);
  }
  std::string Label() const { return e2e::EngineLabel(engine); }
  std::string Setting(const std::string& key) const {
    return (engine.name.empty() ? "spark.cumulane.idempotencyKey=" : "cumulane.idempotency-key=") +
           key;
  }
  // The submission's key in a run record (its one key ending in "Data"), then its settings'.
  std::string SettingsKey() const {
    auto record = std::ranges::find_if(
        engine.run_keys, [](const std::string& key) { return key.ends_with("Data"); });
    return *record + "\":{\"" + (engine.name == "flink" ? "FlinkConf" : "Conf");
  }
  // A run the service reports as given: its name, state and settings.
  void Fixture(const std::string& id, const std::string& name, const std::string& state,
               const std::vector<std::string>& settings, const std::string& more = "") const {
    std::string list;
    for (const std::string& setting : settings)
      list += (list.empty() ? "\"" : ",\"") + setting + "\"";
    service.Admin("POST", "/admin/run",
                  fmt::format(R"({{"engine":"{}","JobRunId":"{}","WorkspaceId":"ws-e2e",)"
                              R"("Name":"{}","State":"{}","{}":[{}]}}{}}})",
                              Label(), id, name, state, SettingsKey(), list, more));
  }
  // The submission of the engine's harness row (named "pi", "wc" or "train") with `extra`
  // before it.
  RunResult Submit(std::vector<std::string> extra,
                   std::map<std::string, std::string> env = {}) const {
    extra.insert(extra.end(), engine.submission.begin(), engine.submission.end());
    return ws.Submit(extra, std::move(env));
  }
  std::string Name() const {
    auto at = std::ranges::find(engine.submission, "--name");
    return *(at + 1);
  }
  long Count(const std::string& action) const {
    return std::ranges::count(service.Actions(), action);
  }
  void Clear() const { service.Admin("POST", "/admin/requests/clear", "{}"); }
  std::string StartBody() const {
    for (const std::string& body : service.Bodies()) {
      if (body.find("\"Action\":\"" + engine.start + "\"") != std::string::npos) return body;
    }
    return "<none>";
  }

  Service service;
  Workspace ws;
  const e2e::JobEngine& engine;
};

std::string SubmittedId(const RunResult& r) {
  return Capture(r.out, "作业提交成功, JobRunId: (\\S+)");
}

// The answer of a submission is lost; the same command with the same key then finds the run
// the service started and sends nothing, where a keyless one is told it could add a key.
TEST(IdempotencyE2E, LostAnswerThenTheSameCommandFindsTheRun) {
  for (const e2e::JobEngine& engine : e2e::JobEngines()) {
    KeyDesk desk(engine);
    SCOPED_TRACE(desk.Label());
    desk.service.Fault(engine.start, R"("mode":"close","count":1)");
    auto lost = desk.Submit({"--idempotency-key", "nightly.2027-01-04"});
    EXPECT_EQ(lost.status, 4) << lost.out << lost.err;
    EXPECT_TRUE(lost.out.ends_with(
        "the service may have accepted this submission: the same command with the same "
        "--idempotency-key finds that run or submits it again\n"))
        << lost.out;
    auto again = desk.Submit({"--idempotency-key", "nightly.2027-01-04"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(desk.Count(engine.start), 1);
    auto listed = desk.ws.Submit({"--list", "--output", "json"});
    const std::string id_key = engine.name.empty() ? "/JobRuns/0/jobRunId" : "/JobRuns/0/JobRunId";
    EXPECT_EQ(SubmittedId(again), JsonAt(listed.out, id_key)) << again.out << listed.out;
    EXPECT_EQ(JsonAt(listed.out, "/JobRuns/1"), "<none>") << listed.out;
    EXPECT_NE(again.err.find(fmt::format("--idempotency-key nightly.2027-01-04: the run {} is ",
                                         SubmittedId(again))),
              std::string::npos)
        << again.err;

    desk.service.Fault(engine.start, R"("mode":"close","count":1)");
    auto keyless = desk.Submit({});
    EXPECT_EQ(keyless.status, 4);
    EXPECT_TRUE(keyless.out.ends_with(
        "look with --list before submitting again; with --idempotency-key the same command "
        "would find that run itself\n"))
        << keyless.out;
  }
}

// The newest run carrying the key decides: a live or succeeded one is taken (and waited for,
// the exit status its ending's), a failed or cancelled one is submitted again, or with
// never-rerun refused with exit 2.
TEST(IdempotencyE2E, TheStateOfTheRunCarryingTheKeyDecides) {
  struct Case {
    std::string state;
    std::string ending;  // how a fixture that is still live ends
    long starts;
    int wait_status;
    std::string said;
  };
  const std::vector<Case> kCases = {
      {"Running", R"(,"final_state":"Failed","duration_ms":300)", 0, 2,
       "the run jr-keyed is Running"},
      {"Succeeded", "", 0, 0, "the run jr-keyed is Succeeded"},
      {"Failed", "", 1, 0, "the earlier run jr-keyed Failed; submitting again"},
      {"Cancelled", "", 1, 0, "the earlier run jr-keyed Cancelled; submitting again"},
  };
  for (const e2e::JobEngine& engine : e2e::JobEngines()) {
    for (const Case& c : kCases) {
      KeyDesk desk(engine);
      SCOPED_TRACE(desk.Label() + " " + c.state);
      // An older run of the same key that succeeded does not outweigh the newest.
      desk.Fixture("jr-older", desk.Name(), "Succeeded", {desk.Setting("k1")});
      desk.Fixture("jr-keyed", desk.Name(), c.state, {"a.b=c", desk.Setting("k1")}, c.ending);
      auto r = desk.Submit({"--idempotency-key", "k1", "--wait", "--poll-interval", "100ms"});
      EXPECT_EQ(r.status, c.wait_status) << r.out << r.err;
      EXPECT_EQ(desk.Count(engine.start), c.starts);
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
      if (c.starts == 0) {
        EXPECT_EQ(SubmittedId(r), "jr-keyed") << r.out;
      }
      if (c.starts == 1) {
        EXPECT_NE(desk.StartBody().find(desk.Setting("k1")), std::string::npos);
        auto refused = desk.Submit({"--idempotency-key", "k1", "--key-policy", "never-rerun"});
        // The run just submitted carries the key now: it is the newest, and it is taken.
        EXPECT_EQ(refused.status, 0) << refused.out;
      }
    }
  }
}

TEST(IdempotencyE2E, NeverRerunRefusesAfterAFailedRun) {
  for (const e2e::JobEngine& engine : e2e::JobEngines()) {
    KeyDesk desk(engine);
    SCOPED_TRACE(desk.Label());
    desk.Fixture("jr-bad", desk.Name(), "Failed", {desk.Setting("k1")});
    for (std::string output : {"text", "jsonl"}) {
      auto r = desk.Submit(
          {"--idempotency-key", "k1", "--key-policy", "never-rerun", "--output", output});
      EXPECT_EQ(r.status, 2) << r.out << r.err;
      const std::string line =
          "the earlier run jr-bad Failed; --key-policy never-rerun: nothing submitted";
      EXPECT_NE((output == "text" ? r.out : r.err).find(line), std::string::npos) << r.out << r.err;
      if (output == "jsonl") {
        EXPECT_TRUE(
            r.out.starts_with(R"({"event":"idempotency","decision":"refused","id":"jr-bad"})"
                              "\n"))
            << r.out;
      }
    }
    EXPECT_EQ(desk.Count(engine.start), 0);
  }
}

// Only a run of the same name carrying the same key, submitted inside the window, counts.
TEST(IdempotencyE2E, OnlyTheSameNameKeyAndWindowMatch) {
  for (const e2e::JobEngine& engine : e2e::JobEngines()) {
    KeyDesk desk(engine);
    SCOPED_TRACE(desk.Label());
    desk.Fixture("jr-other-key", desk.Name(), "Running", {desk.Setting("k2")});
    desk.Fixture("jr-other-name", desk.Name() + "-b", "Running", {desk.Setting("k1")});
    desk.Fixture("jr-too-old", desk.Name(), "Running", {desk.Setting("k1")},
                 R"(,"SubmitTime":"2026-12-01 00:00:00")");
    desk.Fixture("jr-prefix", desk.Name(), "Running", {desk.Setting("k1x")});
    auto r = desk.Submit({"--idempotency-key", "k1", "--key-window", "48h"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(desk.Count(engine.start), 1);
    EXPECT_NE(r.err.find("--idempotency-key k1: no earlier run carries it; submitting"),
              std::string::npos)
        << r.err;
    // The window reaches the old run when it is long enough.
    desk.Fixture("jr-old-k3", desk.Name(), "Running", {desk.Setting("k3")},
                 R"(,"SubmitTime":"2026-12-01 00:00:00")");
    auto wide = desk.Submit({"--idempotency-key", "k3", "--key-window", "8784h"});
    EXPECT_EQ(SubmittedId(wide), "jr-old-k3") << wide.out << wide.err;
    EXPECT_EQ(desk.Count(engine.start), 1);
  }
}

// 250 runs of the same name in the window and a look at 200: the key cannot be ruled out, so
// nothing is sent; Spark reads at most 20 of them one by one.
TEST(IdempotencyE2E, ALookTooShortSendsNothing) {
  for (const e2e::JobEngine& engine : e2e::JobEngines()) {
    KeyDesk desk(engine);
    SCOPED_TRACE(desk.Label());
    for (int i = 0; i < 250; ++i) desk.Fixture(fmt::format("jr-{}", i), desk.Name(), "Running", {});
    desk.Clear();
    for (std::string output : {"text", "jsonl"}) {
      auto r = desk.Submit({"--idempotency-key", "k1", "--key-scan", "200", "--output", output});
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_NE((output == "text" ? r.out : r.err)
                    .find("could not rule out an earlier run with --idempotency-key k1: raise "
                          "--key-scan"),
                std::string::npos)
          << r.out << r.err;
      if (output == "jsonl") {
        EXPECT_TRUE(r.out.starts_with(R"({"event":"idempotency","decision":"undecided","id":null})"
                                      "\n"))
            << r.out;
      }
    }
    EXPECT_EQ(desk.Count(engine.start), 0);
    EXPECT_EQ(desk.Count(engine.get), engine.name.empty() ? 40 : 0);
    EXPECT_NE(desk.service.Bodies()[0].find(R"("MaxResults":200)"), std::string::npos);
  }
}

// A look that fails sends nothing, whatever became of its own request: exit 1, never 4.
TEST(IdempotencyE2E, ALookThatFailsSendsNothing) {
  for (const e2e::JobEngine& engine : e2e::JobEngines()) {
    for (const std::string fault : {R"("mode":"code","code":5001,"message":"list refused")",
                                    R"("mode":"close")", R"("mode":"html200")"}) {
      KeyDesk desk(engine);
      SCOPED_TRACE(desk.Label() + " " + fault);
      desk.service.Fault(engine.list, fault);
      auto r = desk.Submit({"--idempotency-key", "k1", "--output", "json"});
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_EQ(r.out, "") << r.out;
      EXPECT_NE(r.err.find("the look for an earlier run failed, nothing was submitted: "),
                std::string::npos)
          << r.err;
      EXPECT_EQ(desk.Count(engine.start), 0);
    }
  }
  // Spark's read of a run of the same name, too.
  KeyDesk spark(e2e::JobEngines()[0]);
  spark.Fixture("jr-same", "pi", "Running", {});
  spark.service.Fault("GetJobRun", R"("mode":"close")");
  auto r = spark.Submit({"--idempotency-key", "k1"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(spark.Count("StartJobRun"), 0);
}

// Spark's list rows hold no settings: each run of the same name is read once, the others not,
// and the look after the submission reads none of them again.
TEST(IdempotencyE2E, SparkReadsEachCandidateOnce) {
  KeyDesk desk(e2e::JobEngines()[0]);
  for (int i = 0; i < 3; ++i) desk.Fixture(fmt::format("jr-same-{}", i), "pi", "Running", {});
  for (int i = 0; i < 2; ++i) desk.Fixture(fmt::format("jr-else-{}", i), "else", "Running", {});
  auto r = desk.Submit({"--idempotency-key", "k1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(desk.service.Actions(),
            (std::vector<std::string>{"ListJobRuns", "GetJobRun", "GetJobRun", "GetJobRun",
                                      "StartJobRun", "ListJobRuns"}));
}

// A list that lags leaves the run out: the client submits again (the documented limit). A run
// that the first look missed and the second sees is named, and nothing is cancelled.
TEST(IdempotencyE2E, AListThatLags) {
  for (const e2e::JobEngine& engine : e2e::JobEngines()) {
    KeyDesk desk(engine);
    SCOPED_TRACE(desk.Label());
    desk.service.Fault(engine.list, R"("mode":"list-lag","delay_ms":60000)");
    auto first = desk.Submit({"--idempotency-key", "k1"});
    auto second = desk.Submit({"--idempotency-key", "k1"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(desk.Count(engine.start), 2);
    desk.service.Admin("POST", "/admin/fault/clear", "{}");

    desk.Fixture("jr-twin", desk.Name(), "Running", {desk.Setting("k2")});
    desk.service.Fault(engine.list, R"("mode":"list-lag","delay_ms":60000,"count":1)");
    auto raced = desk.Submit({"--idempotency-key", "k2", "--output", "json"});
    EXPECT_EQ(raced.status, 0) << raced.out << raced.err;
    const std::string id = JsonAt(raced.out, "/JobRunId");
    EXPECT_NE(raced.err.find(fmt::format("two runs carry --idempotency-key k2: {}, jr-twin\n", id)),
              std::string::npos)
        << raced.err;
    EXPECT_EQ(JsonAt(raced.out, "/Reused"), "<none>") << raced.out;
    EXPECT_EQ(desk.Count(engine.cancel), 0);
  }
}

// The document of a run taken: the run's record as a submission's answer names it, with
// "Reused":true; the entry is shown in clear, never masked.
TEST(IdempotencyE2E, TheReusedRunsDocument) {
  for (const e2e::JobEngine& engine : e2e::JobEngines()) {
    KeyDesk desk(engine);
    SCOPED_TRACE(desk.Label());
    desk.Fixture("jr-keyed", desk.Name(), "Succeeded", {desk.Setting("tok.1")});
    auto r = desk.Submit({"--output", "json"}, {{"CUMULANE_IDEMPOTENCY_KEY", "tok.1"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(JsonAt(r.out, "/JobRunId"), "jr-keyed") << r.out;
    EXPECT_EQ(JsonAt(r.out, "/Reused"), "true") << r.out;
    EXPECT_NE(r.out.find(desk.Setting("tok.1")), std::string::npos) << r.out;
    auto detail = desk.ws.Submit({"--detail", "jr-keyed"});
    EXPECT_NE(detail.out.find(desk.Setting("tok.1") + "\"]"), std::string::npos) << detail.out;
    // The option wins over the variable.
    auto own = desk.Submit({"--idempotency-key", "k9"}, {{"CUMULANE_IDEMPOTENCY_KEY", "tok.1"}});
    EXPECT_EQ(desk.Count(engine.start), 1) << own.err;
    EXPECT_NE(own.out.find(desk.Setting("k9")), std::string::npos) << own.out;
    auto dry = desk.Submit({"--dry-run", "--idempotency-key", "k9"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find(desk.Setting("k9") + "\"]"), std::string::npos) << dry.out;
  }
}

// The command line's mistakes: refused before any request, exit 1.
TEST(IdempotencyE2E, MistakesAreRefusedUnsent) {
  struct Case {
    std::vector<std::string> args;
    std::string engine;  // "" for the harness row's own submission
    std::string said;
  };
  const std::string k65(65, 'k');
  const std::vector<Case> kCases = {
      {{"--idempotency-key", "a b"},
       "",
       "--idempotency-key takes 1 to 64 of the characters A-Z a-z 0-9 . _ -, not \"a b\""},
      {{"--idempotency-key", k65}, "", "--idempotency-key takes 1 to 64"},
      {{"--idempotency-key", "k", "--key-scan", "1001"},
       "",
       "--key-scan takes a number of runs from 1 to 1000, not \"1001\""},
      {{"--idempotency-key", "k", "--key-scan", "0"}, "", "--key-scan takes a number"},
      {{"--idempotency-key", "k", "--key-window", "2x"}, "", "--key-window: invalid duration"},
      {{"--idempotency-key", "k", "--key-policy", "maybe"},
       "",
       "--key-policy takes rerun or never-rerun, not \"maybe\""},
      {{"--key-scan", "10"},
       "",
       "--key-scan, --key-window and --key-policy go with --idempotency-key"},
      {{"--idempotency-key", "k", "--list"},
       "list",
       "--idempotency-key applies to a submission of a Spark, Flink or Ray run"},
      {{"--engine", "velk", "--idempotency-key", "k", "--name", "v"},
       "velk",
       "--idempotency-key applies to a submission of a Spark, Flink or Ray run"},
  };
  KeyDesk desk(e2e::JobEngines()[1]);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    auto r = c.engine.empty() ? desk.Submit(c.args) : desk.ws.Submit(c.args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("参数错误：" + c.said), std::string::npos) << r.out;
  }
  // Without a name, or with the key's setting given by hand: refused, nothing sent.
  for (const e2e::JobEngine& engine : e2e::JobEngines()) {
    KeyDesk named(engine);
    std::vector<std::string> nameless = engine.submission;
    auto at = std::ranges::find(nameless, "--name");
    nameless.erase(at, at + 2);
    nameless.insert(nameless.begin(), {"--idempotency-key", "k"});
    auto r = named.ws.Submit(nameless);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("--idempotency-key needs --name"), std::string::npos) << r.out;
    auto forged = named.Submit({"--idempotency-key", "k", "--conf", named.Setting("other")});
    EXPECT_EQ(forged.status, 1) << forged.out;
    EXPECT_NE(forged.out.find("is set by --idempotency-key"), std::string::npos) << forged.out;
    EXPECT_TRUE(named.service.Requests().empty());
    EXPECT_TRUE(desk.service.Requests().empty());
  }
}

// Unused, nothing changes: the one start request, byte for byte as before, and a key in the
// environment changes no other action.
TEST(IdempotencyE2E, UnusedTheRequestsAreTodays) {
  const std::string kHead =
      R"("Version":"2024-08-14","Region":"cn-e2e-1","WorkspaceId":"ws-e2e","AccessKeyId":"AKIDE2E",)"
      R"("AccessKeySecret":"******",)";
  const std::map<std::string, std::string> kStartBodies = {
      {"spark",
       R"({"Action":"StartJobRun",)" + kHead +
           R"("ReleaseVersion":"3.4.3","SparkSubmitData":{"Name":"pi","SparkDriverCores":1,)"
           R"("SparkDriverMemory":"1g","SparkExecutorCores":1,"SparkExecutorMemory":"1g",)"
           R"("SparkNumExecutors":1,"Class":"a.Pi","AppResource":"local:///pi.jar",)"
           R"("ExtraArgs":["10"],"Conf":null,"Jars":null,"Files":null,"PyFiles":null,)"
           R"("Archives":null,"Packages":null,"CacheFile":null,"Image":"","ProxyUser":"",)"
           R"("Params":{},"HighPriority":false}})"},
      {"flink",
       R"({"Action":"StartFlinkJobRun",)" + kHead +
           R"("ReleaseVersion":"v1_19","SubmitData":{"Name":"wc","Image":"","UpgradeMode":"",)"
           R"("JobCores":1,"JobMemory":"2g","TaskCores":1,"TaskMemory":"1g","NumTasks":1,)"
           R"("Parallelism":0,"NumberOfTaskSlots":0}})"},
      {"ray",
       R"({"Action":"StartRayJobRun",)" + kHead +
           R"("ReleaseVersion":"2.30.0","RaySubmitData":{"Name":"train","RayHeadCores":1,)"
           R"("RayHeadMemory":"1Gi","RayWorkerCores":1,"RayWorkerMemory":"1Gi","RayWorkerNum":1,)"
           R"("RayWorkerGpus":0,"EntrypointCmd":"","EntrypointResource":"","RuntimeEnv":"",)"
           R"("Conf":null,"Image":"","JuiceFs":"","MountPath":"","HighPriority":false}})"},
  };
  for (const e2e::JobEngine& engine : e2e::JobEngines()) {
    KeyDesk desk(engine);
    SCOPED_TRACE(desk.Label());
    auto r = desk.Submit({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(desk.service.Bodies(), std::vector<std::string>{kStartBodies.at(desk.Label())});
    desk.Clear();
    // The run has long ended by the service's clock, so both lists see it alike.
    desk.service.Admin("POST", "/admin/clock", R"({"advance_ms":600000})");
    desk.Clear();
    auto listed = desk.ws.Submit({"--list"});
    auto bodies = desk.service.Bodies();
    desk.Clear();
    auto keyed_env = desk.ws.Submit({"--list"}, {{"CUMULANE_IDEMPOTENCY_KEY", "k1"}});
    EXPECT_EQ(keyed_env.status, listed.status);
    EXPECT_EQ(keyed_env.out, listed.out);
    EXPECT_EQ(desk.service.Bodies(), bodies);
  }
}

}  // namespace
