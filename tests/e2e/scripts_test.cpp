// Runs that scripts and schedulers can trust, end to end: waiting for a run's end and taking
// the exit status from it, the time limit, interrupts, a busy service ridden out, the driver
// log followed to the end, and one JSON document on standard output.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Fill;
using e2e::JsonAt;
using e2e::JsonKeys;
using e2e::ReplaceMatches;
using e2e::RunResult;
using e2e::Service;
using e2e::Workspace;

using e2e::EngineLabel;
using e2e::JobEngine;
// Besides looping over the whole table, tests pick engines by position: entry 0 is queried with
// GetJobRun, entry 1 with GetFlinkJobRun and entry 2 with GetRayJobRun. Reordering the table
// breaks the tests that name those actions or pair an entry with its messages.
const std::vector<JobEngine>& kJobEngines = e2e::JobEngines();

// A service whose own runs move on every 200 ms, and a workspace for one engine.
class ScriptStage {
 public:
  // The stage keeps a reference to `engine`, not a copy, so pass an element of kJobEngines or
  // something else that outlives the stage.
  explicit ScriptStage(const JobEngine& engine, std::vector<std::string> more_service_args = {})
      : service(ServiceArgs(std::move(more_service_args))), engine_(engine) {
    ws.WriteStandardConnection(service.endpoint(), engine.name);
  }
  // A run that shows `state` until `duration_ms` has passed, then `final_state`; without a
  // final state it runs for ever.
  std::string Run(const std::string& id, const std::string& fields) {
    // An engine whose name is empty is the Spark one. The connection file gets the empty name as
    // it is, but the admin request has to spell it out.
    std::string engine = engine_.name.empty() ? "spark" : engine_.name;
    // `fields` is pasted right before the closing brace, so it must be empty or begin with a
    // comma: `,"lines":2` gives `..."WorkspaceId":"ws-e2e","lines":2}`. Nothing is escaped, so ids
    // and fields must already be valid inside JSON.
    return service.Admin(
        "POST", "/admin/run",
        fmt::format(R"({{"engine":"{}","JobRunId":"{}","WorkspaceId":"ws-e2e"{}}})", engine, id,
                    fields));
  }
  // The actions of the requests the service received, in order.
  std::vector<std::string> Actions() const {
    // Admin calls made through Run or Fault do not show up here. Tests rely on that when they
    // count requests or expect a single kind of action.
    std::vector<std::string> actions;
    for (const auto& body : service.Bodies()) actions.push_back(JsonAt(body, "/Action"));
    return actions;
  }

  // Declared before `ws` on purpose: members are built in this order, and the constructor body
  // needs a service that already has an endpoint. The workspace is also torn down first, while the
  // service still exists.
  Service service;
  Workspace ws;

 private:
  // Static because it runs in the constructor's initializer list, before any member exists.
  static std::vector<std::string> ServiceArgs(std::vector<std::string> more) {
    more.insert(more.begin(), {"--state-interval-ms", "200"});
    return more;
  }

  const JobEngine& engine_;
};

// The local time in the progress lines, which no test can know.
std::string Untimed(const std::string& out) {
  // Only digits, spaces, colons and hyphens are accepted between the brackets, so `Time:
  // 【12:30:05】` becomes `Time: 【T】`, while a time of another shape stays and fails the exact
  // comparison.
  return ReplaceMatches(out, "Time: 【[0-9: -]+】", "Time: 【T】");
}

// The shortest poll interval the program accepts; BadScriptOptionsSendNothing checks that 50ms is
// refused. A smaller value here would turn every waiting test into a command-line error.
const std::string kFast = "100ms";

TEST(ScriptsE2E, FinalStateGivesTheExitStatus) {
  struct Ending {
    std::string state;
    int status;
  };
  // Spellings and letter case vary on purpose: each must be recognised as final, yet be printed
  // back exactly as the service sent it. Success gives 0, failure 2, and a cancelled, killed,
  // stopped or suspended run 3.
  const Ending kEndings[] = {{"Succeeded", 0}, {"SUCCEEDED", 0}, {"Success", 0}, {"Finished", 0},
                             {"completed", 0}, {"Failed", 2},    {"ERROR", 2},   {"Cancelled", 3},
                             {"Canceled", 3},  {"Killed", 3},    {"Stopped", 3}, {"Suspended", 3}};
  for (const JobEngine& engine : kJobEngines) {
    ScriptStage stage(engine);
    for (const Ending& ending : kEndings) {
      SCOPED_TRACE(EngineLabel(engine) + " " + ending.state);
      std::string id = "jr-" + ending.state;
      // At 700 ms with a poll every 100 ms, several polls see Running. The expected text below
      // still holds a single Running line from the wait, so a progress line is printed when the
      // state changes, not at each poll.
      stage.Run(id, R"(,"final_state":")" + ending.state + R"(","duration_ms":700)");
      auto r = stage.ws.Submit({"--status", id, "--wait", "--poll-interval", kFast});
      EXPECT_EQ(r.status, ending.status) << r.out;
      std::string last = ending.status == 0
                             ? fmt::format("JobRunId: 【{}】 ended: 【{}】\n", id, ending.state)
                             : fmt::format("JobRunId: 【{}】 ended: 【{}】 (exit status {})\n", id,
                                           ending.state, ending.status);
      EXPECT_EQ(Untimed(r.out),
                fmt::format("正在执行【STATUS】操作...\n"
                            "Get JobRunId: 【{0}】 Status: 【Running】\n"
                            "Wait JobRunId: 【{0}】 Status: 【Running】 Time: 【T】\n"
                            "Wait JobRunId: 【{0}】 Status: 【{1}】 Time: 【T】\n{2}",
                            id, ending.state, last));
    }
  }
}

// A state nobody knows is waited through, and said once in the log; an empty one too.
TEST(ScriptsE2E, UnknownStateIsNotFinal) {
  ScriptStage stage(kJobEngines[1]);
  stage.Run("jr-odd", R"(,"State":"Weird","final_state":"Failed","duration_ms":600)");
  auto r = stage.ws.Submit({"--status", "jr-odd", "--wait", "--poll-interval", kFast});
  EXPECT_EQ(r.status, 2) << r.out;
  // The odd state lasts 600 ms and is polled many times, so a count of one shows the note is made
  // per state and not per poll. The log is read before the next run starts, which keeps that run
  // out of the count.
  int notes = 0;
  for (const auto& line : stage.ws.Log()) {
    if (line.find("the state \"Weird\" is unknown") != std::string::npos) ++notes;
  }
  EXPECT_EQ(notes, 1);
  stage.Run("jr-empty", R"(,"State":"","final_state":"Succeeded","duration_ms":0)");
  EXPECT_EQ(stage.ws.Submit({"--status", "jr-empty", "--wait", "--poll-interval", kFast}).status,
            0);
}

TEST(ScriptsE2E, SubmitWaitsForTheRunItStarted) {
  for (const JobEngine& engine : kJobEngines) {
    SCOPED_TRACE(EngineLabel(engine));
    ScriptStage stage(engine);
    std::vector<std::string> args = engine.submission;
    args.insert(args.begin(), {"--wait", "--poll-interval", kFast});
    auto r = stage.ws.Submit(args);
    EXPECT_EQ(r.status, 0) << r.out;
    // The service chooses the id, so it is taken from the output and then has to match both the
    // closing line and each status request. That proves the wait follows the run just submitted.
    std::string id = e2e::Capture(r.out, "JobRunId: (jr-[0-9a-f]+)");
    EXPECT_NE(r.out.find(fmt::format("JobRunId: 【{}】 ended: 【Succeeded】\n", id)),
              std::string::npos)
        << r.out;
    auto actions = stage.Actions();
    // An assertion rather than an expectation, because actions[0] is read next. Two is the least
    // possible: one start and at least one poll.
    ASSERT_GE(actions.size(), 2u);
    EXPECT_EQ(actions[0], engine.start);
    for (std::size_t i = 1; i < actions.size(); ++i) EXPECT_EQ(actions[i], engine.get);
    for (const auto& body : stage.service.Bodies()) {
      if (JsonAt(body, "/Action") == engine.get) {
        EXPECT_EQ(JsonAt(body, "/JobRunId"), id);
      }
    }
  }
}

TEST(ScriptsE2E, TimeLimitLeavesTheRunAsItIs) {
  // Without a final state the run never ends, so only the time limit can stop this wait. Seeing
  // nothing but status requests afterwards shows that no cancel was sent.
  ScriptStage stage(kJobEngines[2]);
  stage.Run("jr-long", "");
  auto r = stage.ws.Submit({"--status", "jr-long", "--wait", "--timeout", "1s"});
  EXPECT_EQ(r.status, 124) << r.out;
  EXPECT_TRUE(r.out.ends_with(
      "Timed out after 1s waiting for JobRunId: 【jr-long】; the run goes on as it is (see "
      "--status jr-long)\n"))
      << r.out;
  for (const auto& action : stage.Actions()) EXPECT_EQ(action, "GetRayJobRun");
}

// The time limit bounds a single call too: a service that does not answer is not waited for.
TEST(ScriptsE2E, TimeLimitCutsASlowCall) {
  ScriptStage stage(kJobEngines[0]);
  stage.Run("jr-slow", "");
  // The answer is held back for 30 s against a limit of 500 ms. There is no --wait here, so the
  // limit has to cut the call itself, and the message speaks of no waiting.
  stage.service.Fault("GetJobRun", R"("mode":"delay","delay_ms":30000)");
  auto r = stage.ws.Submit({"--status", "jr-slow", "--timeout", "500ms"});
  EXPECT_EQ(r.status, 124) << r.out;
  EXPECT_TRUE(r.out.ends_with("Timed out after 500ms; nothing was cancelled\n")) << r.out;
}

TEST(ScriptsE2E, InterruptStopsTheWait) {
  // The exit status follows the shell's convention of 128 plus the signal number: SIGINT is 2,
  // giving 130, and SIGTERM is 15, giving 143.
  const std::pair<int, int> kSignals[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (auto [signal, status] : kSignals) {
    SCOPED_TRACE(signal);
    ScriptStage stage(kJobEngines[1]);
    stage.Run("jr-on", "");
    bool sent = false;
    auto r = stage.ws.SubmitWatching(
        {"--status", "jr-on", "--wait"}, [&](const std::string& out, pid_t pid) {
          // The signal goes out only once a wait line has appeared, so it lands during the wait
          // and not during start-up. `sent` keeps later calls of this callback from signalling
          // again.
          if (!sent && out.find("Wait JobRunId") != std::string::npos) {
            ::kill(pid, signal);
            sent = true;
          }
        });
    EXPECT_EQ(r.status, status) << r.out;
    EXPECT_TRUE(
        r.out.ends_with("Stopped waiting for JobRunId: 【jr-on】; the run goes on (see "
                        "cumulane-submit --status jr-on)\n"))
        << r.out;
    for (const auto& action : stage.Actions()) EXPECT_EQ(action, "GetFlinkJobRun");
  }
  // The driver log's follower waits the same way.
  ScriptStage stage(kJobEngines[0]);
  stage.Run("jr-on", R"(,"lines":2,"grow":true)");
  bool sent = false;
  auto r = stage.ws.SubmitWatching({"--logs", "jr-on", "-f", "--wait", "--poll-interval", kFast},
                                   [&](const std::string& out, pid_t pid) {
                                     if (!sent && out.find("Wait JobRunId") != std::string::npos) {
                                       ::kill(pid, SIGTERM);
                                       sent = true;
                                     }
                                   });
  EXPECT_EQ(r.status, 143) << r.out;
  EXPECT_NE(r.out.find("Stopped waiting for JobRunId: 【jr-on】; the run goes on"),
            std::string::npos)
      << r.out;
}

// A busy service (429 or 503, whatever its body says) is ridden out while waiting; a
// refusal is not.
TEST(ScriptsE2E, BusyServiceIsRiddenOutARefusalIsNot) {
  for (const std::string code : {"429", "503"}) {
    SCOPED_TRACE(code);
    ScriptStage stage(kJobEngines[2]);
    std::vector<std::string> args = kJobEngines[2].submission;
    args.insert(args.begin(), {"--wait", "--poll-interval", kFast});
    // Set before the submission but aimed at the status action alone, so the start goes through
    // and the first two polls fail. Each failed poll must leave one warning, hence exactly two
    // below.
    stage.service.Fault("GetRayJobRun", R"("mode":"status","code":)" + code + R"(,"count":2)");
    auto r = stage.ws.Submit(args);
    EXPECT_EQ(r.status, 0) << r.out;
    int warnings = 0;
    for (const auto& line : stage.ws.Log()) {
      if (line.starts_with("[W]") && line.find("answered HTTP " + code) != std::string::npos) {
        ++warnings;
      }
    }
    EXPECT_EQ(warnings, 2);
  }
  ScriptStage stage(kJobEngines[2]);
  stage.Run("jr-gone", "");
  // The refusal ends the command with 1, the status of a failed command, not 2, which means the
  // run itself failed. One recorded request shows that it was not retried.
  stage.service.Fault("GetRayJobRun", R"("mode":"code","code":404,"message":"no such run")");
  auto r = stage.ws.Submit({"--status", "jr-gone", "--wait", "--poll-interval", kFast});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("执行【STATUS】失败，错误信息：no such run\n")) << r.out;
  EXPECT_EQ(stage.Actions().size(), 1u);
}

TEST(ScriptsE2E, DriverLogFollowsToTheEnd) {
  // The log grows fast, so lines come between the follower's last regular fetch and the end.
  ScriptStage stage(kJobEngines[0], {"--log-lines-per-second", "100"});
  // Three lines at first, then about 100 a second for 2.5 s, makes roughly 250. The exact number
  // depends on timing, so it is asked of the service afterwards instead of being computed.
  stage.Run("jr-log", R"(,"lines":3,"grow":true,"final_state":"Failed","duration_ms":2500)");
  auto r = stage.ws.Submit({"--logs", "jr-log", "-f", "--wait", "--poll-interval", kFast});
  EXPECT_EQ(r.status, 2) << r.out;
  // How many lines the run wrote in all, as a look at the ended run's log says.
  auto after = stage.ws.Submit({"--logs", "jr-log", "-n", "1"});
  std::size_t meta = after.out.find("\"total\":");
  ASSERT_NE(meta, std::string::npos) << after.out;
  // `"total":` is eight characters long, so the number starts at meta + 8; stoi stops at the first
  // character after its digits.
  int total = std::stoi(after.out.substr(meta + 8));
  EXPECT_GT(total, 3);
  // Every line the run wrote, once each, the last one included.
  for (int i = 0; i < total; ++i) {
    std::string line = fmt::format("INFO driver jr-log line {:06}\n", i);
    // If the line is missing, `at` is npos and `at + 1` wraps to 0. The second search then covers
    // the whole text and finds nothing either, so only the first expectation fails.
    std::size_t at = r.out.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    EXPECT_EQ(r.out.find(line, at + 1), std::string::npos) << line;
  }
  // Numbering starts at 0, so with a total of 5 the last line is 000004 and 000005 must not
  // appear.
  EXPECT_EQ(r.out.find(fmt::format("INFO driver jr-log line {:06}\n", total)), std::string::npos);
  EXPECT_NE(r.out.find("JobRunId: 【jr-log】 ended: 【Failed】 (exit status 2)\n"),
            std::string::npos)
      << r.out;
}

TEST(ScriptsE2E, JsonDocumentOnStandardOutput) {
  for (const JobEngine& engine : kJobEngines) {
    std::string label = EngineLabel(engine);
    SCOPED_TRACE(label);
    ScriptStage stage(engine);
    stage.Run("jr-j",
              R"(,"Name":"n","SubmitTime":"t0","StartTime":"t1","WebUI":"w",)"
              R"("RunningTime":7,"ReleaseVersion":"r","ResourceUsage":2,"GpuResourceUsage":1)");
    auto only_document = [](const RunResult& r) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out.ends_with("}\n")) << r.out;
      // The first newline must be the last character, which means one document on one line. For
      // empty output both sides would be npos and agree, so it is the check above that catches
      // that case.
      EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
      EXPECT_NE(r.err.find("正在执行"), std::string::npos) << r.err;
    };
    for (const std::string action : {"--status", "--detail"}) {
      auto r = stage.ws.Submit({action, "jr-j", "--output", "json"});
      only_document(r);
      EXPECT_EQ(JsonKeys(r.out), engine.run_keys);
      EXPECT_EQ(JsonAt(r.out, "/RunningTime"), "7");
    }
    // Also covers the `--output=json` spelling. This must come before the submission below, since
    // the total of 1 counts on jr-j being the only run.
    auto listed = stage.ws.Submit({"--list", "--output=json"});
    only_document(listed);
    EXPECT_EQ(JsonKeys(listed.out),
              (std::vector<std::string>{"MaxResults", "TotalCount", "JobRuns"}));
    EXPECT_EQ(JsonAt(listed.out, "/TotalCount"), "1");
    // The Spark list's rows spell the run's key their own way.
    EXPECT_EQ(JsonAt(listed.out, label == "spark" ? "/JobRuns/0/jobRunId" : "/JobRuns/0/JobRunId"),
              "jr-j");

    std::vector<std::string> args = engine.submission;
    args.insert(args.begin(), {"--output", "json"});
    auto submitted = stage.ws.Submit(args);
    only_document(submitted);
    EXPECT_EQ(JsonAt(submitted.out, "/JobRunId").substr(0, 3), "jr-");

    auto killed = stage.ws.Submit({"--kill", "jr-j", "--output", "json"});
    only_document(killed);
    EXPECT_EQ(JsonKeys(killed.out), (std::vector<std::string>{"Code", "Message", "RequestId"}));

    // With --wait, the run's final record, once.
    stage.Run("jr-w", R"(,"final_state":"Failed","duration_ms":200)");
    // The shared check cannot be used because a failed run exits with 2. Several polls may happen,
    // but only the last record may reach standard output.
    auto waited = stage.ws.Submit(
        {"--status", "jr-w", "--wait", "--poll-interval", kFast, "--output", "json"});
    EXPECT_EQ(waited.status, 2) << waited.err;
    EXPECT_EQ(waited.out.find('\n'), waited.out.size() - 1) << waited.out;
    EXPECT_EQ(JsonAt(waited.out, "/State"), "Failed");
  }
}

TEST(ScriptsE2E, JsonMasksSecretsAndHoldsNothingOnFailure) {
  ScriptStage stage(kJobEngines[0]);
  std::vector<std::string> args = kJobEngines[0].submission;
  args.insert(args.begin(),
              {"--output", "json", "--conf", "spark.token=plain", "--token", "tok-e2e-secret"});
  auto r = stage.ws.Submit(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("tok-e2e-secret"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("tok-e2e-secret"), std::string::npos) << r.err;
  // The option stays visible in the echoed parameters with its value replaced, so a reader can
  // tell that a token was given without learning it.
  EXPECT_EQ(JsonAt(r.out, "/SparkSubmitData/Params/--token"), "******") << r.out;

  // "--output json" as another option's value asks for nothing: the text stays on standard
  // output.
  auto named = stage.ws.Submit({"--status", "jr-none", "--name", "--output", "json"});
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.out.find("执行【STATUS】失败"), std::string::npos) << named.out;

  // This run was never created, so the call fails. Standard output must stay empty, so that a
  // script parsing it never meets error text; the message goes to standard error.
  auto failed = stage.ws.Submit({"--status", "jr-none", "--output", "json"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_NE(failed.err.find("执行【STATUS】失败"), std::string::npos) << failed.err;
}

// Bad values are command-line errors: nothing is sent.
TEST(ScriptsE2E, BadScriptOptionsSendNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // 50ms is a well-formed duration that is merely too short, so its message differs from those for
  // 0 and 5x, which are rejected while the duration is being parsed.
  const Case kCases[] = {
      {{"--list", "--output", "xml"}, "--output takes text, json or jsonl, not \"xml\""},
      {{"--status", "jr-1", "--wait", "--timeout", "0"},
       "--timeout: invalid duration \"0\": it must be more than zero (use for instance 90s, 30m, "
       "1h30m or 500ms)"},
      {{"--status", "jr-1", "--wait", "--timeout", "5x"},
       "--timeout: invalid duration \"5x\": unknown unit (use for instance 90s, 30m, 1h30m or "
       "500ms)"},
      {{"--status", "jr-1", "--wait", "--poll-interval", "50ms"},
       "--poll-interval must be at least 100 ms, not \"50ms\""},
      {{"--list", "--wait"},
       "--wait applies to a submission, --status or --logs of a Spark, Flink or Ray run"},
  };
  for (const JobEngine& engine : kJobEngines) {
    ScriptStage stage(engine);
    for (const Case& c : kCases) {
      SCOPED_TRACE(EngineLabel(engine) + " " + c.message);
      auto r = stage.ws.Submit(c.args);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find("参数错误：" + c.message + "\n"), std::string::npos) << r.out;
    }
    // Checked once after all the cases: recorded requests accumulate, so one sent by any of them
    // would still be here.
    EXPECT_TRUE(stage.service.Bodies().empty());
  }
}

}  // namespace
