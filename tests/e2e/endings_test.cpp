// Exit statuses a script can trust, end to end: an HTTP error status never passes for
// success, a submission names its run, the options for scripts count only typed whole, a
// typing slip of one is refused, and once a run exists the JSON document always names it
// with how the run ended; the wait follows only its own run, heeds Retry-After, says why a
// run failed, and ends when its reader has gone or a signal comes while output is stalled.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using e2e::JsonAt;
using e2e::RunResult;
using e2e::Service;
using e2e::Workspace;

using RunEngine = e2e::JobEngine;
const std::vector<RunEngine>& kRunEngines = e2e::JobEngines();
std::string Label(const RunEngine& engine) { return e2e::EngineLabel(engine); }

// A service whose runs move every 200 ms, and a workspace for one engine.
struct Stage {
  explicit Stage(const RunEngine& engine, std::vector<std::string> more = {})
      : service(withPace(std::move(more))), engine(engine) {
    ws.WriteStandardConnection(service.endpoint(), engine.name);
  }
  void Run(const std::string& id, const std::string& fields) const {
    service.Admin("POST", "/admin/run",
                  fmt::format(R"({{"engine":"{}","JobRunId":"{}","WorkspaceId":"ws-e2e"{}}})",
                              Label(engine), id, fields));
  }
  std::vector<std::string> Actions() const { return service.Actions(); }
  RunResult Submit(std::vector<std::string> before = {}) const {
    before.insert(before.end(), engine.submission.begin(), engine.submission.end());
    return ws.Submit(before);
  }

  static std::vector<std::string> withPace(std::vector<std::string> more) {
    more.insert(more.begin(), {"--state-interval-ms", "200"});
    return more;
  }

  Service service;
  Workspace ws;
  const RunEngine& engine;
};

const std::string kQuick = "100ms";

// Outside the wait an HTTP error status whose body claims success is a failure of its own;
// a refusal keeps its message whatever the status; nothing is sent twice.
TEST(EndingsE2E, HttpErrorStatusIsNeverSuccess) {
  struct Fault {
    std::string fields;
    std::string error;  // what the red line says after "错误信息："
  };
  const Fault kFaults[] = {
      {R"("mode":"gateway","code":429)",
       R"(the service answered HTTP 429, rsp body: {"message":"Too Many Requests"})"},
      {R"("mode":"status","code":503)", R"(the service answered HTTP 503, rsp body: {"Code":0,)"},
      {R"("mode":"status","code":503,"envelope_code":5001,"message":"overloaded")", "overloaded"},
  };
  for (const RunEngine& engine : kRunEngines) {
    Stage stage(engine);
    stage.Run("jr-1", "");
    struct Action {
      std::string word, service_action;
      std::vector<std::string> args;
    };
    const Action kActions[] = {{"SUBMIT", engine.start, engine.submission},
                               {"STATUS", engine.get, {"--status", "jr-1"}},
                               {"KILL", engine.cancel, {"--kill", "jr-1"}},
                               {"LIST", engine.list, {"--list"}}};
    for (const Action& action : kActions) {
      for (const Fault& fault : kFaults) {
        SCOPED_TRACE(Label(engine) + " " + action.word + " " + fault.fields);
        stage.service.Admin("POST", "/admin/requests/clear", "{}");
        stage.service.Fault(action.service_action, fault.fields + R"(,"count":1)");
        auto r = stage.ws.Submit(action.args);
        EXPECT_EQ(r.status, 1);
        std::string line = fmt::format("执行【{}】失败，错误信息：{}", action.word, fault.error);
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with("\n")) << r.out;
        EXPECT_EQ(r.out.find("Success"), std::string::npos) << r.out;
        EXPECT_EQ(stage.Actions(), std::vector<std::string>{action.service_action});
      }
    }
  }
}

// An accepted submission without a run id is a failure, and no document is written.
TEST(EndingsE2E, SubmissionWithoutRunIdFails) {
  for (const RunEngine& engine : kRunEngines) {
    SCOPED_TRACE(Label(engine));
    Stage stage(engine);
    stage.service.Fault(engine.start, R"("mode":"code","code":0,"count":2)");
    auto r = stage.Submit();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("执行【SUBMIT】失败，错误信息：the service accepted the submission but "
                         "named no JobRunId, rsp body: {\"Code\":0,"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("作业提交成功"), std::string::npos) << r.out;
    auto json = stage.Submit({"--output", "json", "--wait"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, "");
  }
}

// The last line of a run's output.
std::string EndingsLastLine(const std::string& out) {
  std::string text = out.ends_with("\n") ? out.substr(0, out.size() - 1) : out;
  return text.substr(text.rfind('\n') + 1);
}

// The value a command line gives --name.
std::string EndingsNameOf(const std::vector<std::string>& args) {
  auto at = std::find(args.begin(), args.end(), "--name");
  return at == args.end() || at + 1 == args.end() ? "<none>" : *(at + 1);
}

// Once the submission was accepted, a wait that cannot follow the run says so with 5: the
// run exists, and a scheduler must not take the failure for "nothing was started".
TEST(EndingsE2E, SubmittedRunWhoseWaitFailed) {
  struct Failure {
    std::string fields;
    std::vector<std::string> more;  // after --wait
    std::string error;              // what the red line says after "错误信息："
  };
  const Failure kFailures[] = {
      {R"("mode":"code","code":404,"message":"no such run")", {}, "no such run"},
      // Still failing when the time runs out: the failure is how the wait ends.
      {R"("mode":"gateway","code":503)", {"--timeout", "1s"}, "the service answered HTTP 503"},
  };
  for (const RunEngine& engine : kRunEngines) {
    Stage stage(engine);
    for (const Failure& failure : kFailures) {
      for (std::string output : {"text", "json", "jsonl"}) {
        SCOPED_TRACE(Label(engine) + " " + failure.fields + " " + output);
        stage.service.Fault(engine.get, failure.fields);
        std::vector<std::string> args = {"--output", output, "--wait", "--poll-interval", kQuick};
        args.insert(args.end(), failure.more.begin(), failure.more.end());
        auto r = stage.Submit(args);
        stage.service.Admin("POST", "/admin/fault/clear", "{}");
        EXPECT_EQ(r.status, 5) << r.out << r.err;
        const std::string& shown = output == "text" ? r.out : r.err;
        std::string id = e2e::Capture(shown, "JobRunId: 【(jr-[^】]+)】 was submitted");
        EXPECT_TRUE(shown.ends_with(
            fmt::format("执行【WAIT】失败，错误信息：{}\nJobRunId: 【{}】 was submitted; its "
                        "ending could not be followed: look with --status {} before submitting "
                        "again\n",
                        failure.error, id, id)))
            << shown;
        EXPECT_EQ(shown.find("执行【SUBMIT】失败"), std::string::npos) << shown;
        EXPECT_NE(shown.find("作业提交成功, JobRunId: " + id + "\n"), std::string::npos) << shown;
        if (output == "json") {
          EXPECT_EQ(JsonAt(r.out, "/JobRunId"), id) << r.out;
          EXPECT_EQ(JsonAt(r.out, "/Ending/ExitStatus"), "5") << r.out;
          EXPECT_EQ(JsonAt(r.out, "/Ending/Reason"), "wait-failed") << r.out;
          EXPECT_EQ(JsonAt(r.out, "/Ending/Message"),
                    "submitted; the ending could not be followed: " + failure.error)
              << r.out;
        } else if (output == "jsonl") {
          std::string ended = EndingsLastLine(r.out);
          EXPECT_EQ(JsonAt(ended, "/event"), "ended") << r.out;
          EXPECT_EQ(JsonAt(ended, "/id"), id) << r.out;
          EXPECT_EQ(JsonAt(ended, "/exit"), "5") << r.out;
          EXPECT_EQ(JsonAt(ended, "/reason"), "wait-failed") << r.out;
        }
      }
    }
    // Nothing was submitted by a wait on a run that exists: its failure keeps its status.
    stage.Run("jr-there", "");
    stage.service.Fault(engine.get, kFailures[0].fields);
    auto there = stage.ws.Submit({"--status", "jr-there", "--wait"});
    EXPECT_EQ(there.status, 1) << there.out;
    EXPECT_TRUE(there.out.ends_with("执行【STATUS】失败，错误信息：no such run\n")) << there.out;
  }
}

// A submission that went out whole and came back with nothing readable may have started a
// run: a gateway's 502 or 504 without a Code, an HTML page with 200, a status line that is
// not HTTP. Sent once, exit 4, and the ending names the run as it was sent. A refusal with a
// Code of its own, and the same answers to any other action, stay 1.
TEST(EndingsE2E, NoReadableAnswerIsAnUnknownOutcome) {
  struct Answer {
    std::string fields;
    std::string error;  // the start of what the red line says after "错误信息："
    int submit_status;
  };
  const Answer kAnswers[] = {
      {R"("mode":"gateway","code":504,"message":"Gateway Timeout")",
       R"(the service answered HTTP 504, rsp body: {"message":"Gateway Timeout"})", 4},
      {R"("mode":"gateway","code":502)",
       R"(the service answered HTTP 502, rsp body: {"message":"Bad Gateway"})", 4},
      {R"("mode":"html200")", "rsp body: <html><body><h1>Please wait</h1>", 4},
      {R"("mode":"garbled")", "Post \"{endpoint}\": Received HTTP/0.9 when not allowed", 4},
      {R"("mode":"status","code":504,"envelope_code":5001,"message":"overloaded")", "overloaded",
       1},
  };
  for (const RunEngine& engine : kRunEngines) {
    Stage stage(engine);
    stage.Run("jr-1", "");
    for (const Answer& answer : kAnswers) {
      std::string error = e2e::Fill(answer.error, {{"endpoint", stage.service.endpoint()}});
      for (std::string output : {"text", "jsonl"}) {
        SCOPED_TRACE(Label(engine) + " " + answer.fields + " " + output);
        stage.service.Admin("POST", "/admin/requests/clear", "{}");
        stage.service.Fault(engine.start, answer.fields + R"(,"count":1)");
        auto r = stage.Submit({"--output", output});
        EXPECT_EQ(r.status, answer.submit_status) << r.out << r.err;
        EXPECT_EQ(stage.Actions(), std::vector<std::string>{engine.start});
        const std::string& shown = output == "text" ? r.out : r.err;
        EXPECT_NE(shown.find("执行【SUBMIT】失败，错误信息：" + error), std::string::npos) << shown;
        EXPECT_EQ(shown.find("作业提交成功"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("may have accepted") != std::string::npos, answer.submit_status == 4)
            << shown;
        if (output == "jsonl") {
          std::string ended = EndingsLastLine(r.out);
          EXPECT_EQ(JsonAt(ended, "/event"), "ended") << r.out;
          EXPECT_EQ(JsonAt(ended, "/exit"), std::to_string(answer.submit_status)) << r.out;
          EXPECT_EQ(JsonAt(ended, "/name"), EndingsNameOf(engine.submission)) << r.out;
        }
      }
      for (const auto& [word, action, args] :
           {std::tuple<std::string, std::string, std::vector<std::string>>{
                "STATUS", engine.get, {"--status", "jr-1"}},
            {"LIST", engine.list, {"--list"}}}) {
        SCOPED_TRACE(Label(engine) + " " + answer.fields + " " + word);
        stage.service.Fault(action, answer.fields + R"(,"count":1)");
        auto r = stage.ws.Submit(args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(fmt::format("执行【{}】失败，错误信息：", word)), std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("may have accepted"), std::string::npos) << r.out;
      }
    }
  }
}

// The options for scripts as another option's value, as the application's arguments or
// inside a word: the run is what it was without them.
TEST(EndingsE2E, ScriptOptionsOnlyWhole) {
  Stage stage(kRunEngines[0]);
  stage.Run("jr-1", "");
  auto inside = stage.ws.Submit({"x--wait=1", "--status", "jr-1"});
  EXPECT_EQ(inside.status, 0);
  EXPECT_EQ(inside.out, "正在执行【STATUS】操作...\nGet JobRunId: 【jr-1】 Status: 【Running】\n");
  EXPECT_EQ(inside.err, "");

  // After the resource and its own "10", the application's arguments: passed on, not read.
  std::vector<std::string> args = kRunEngines[0].submission;
  args.insert(args.end(), {"--output", "json", "--wait"});
  auto app_args = stage.ws.Submit(args);
  EXPECT_EQ(app_args.status, 0) << app_args.err;
  EXPECT_NE(app_args.out.find("作业提交成功"), std::string::npos) << app_args.out;
  EXPECT_EQ(app_args.err, "");
  EXPECT_EQ(JsonAt(stage.service.LastBody(), "/SparkSubmitData/ExtraArgs"),
            R"(["10","--output","json","--wait"])");
  auto embedded = stage.Submit({"-Dfoo--output=json"});
  EXPECT_EQ(embedded.status, 0);
  EXPECT_NE(embedded.out.find("作业提交成功"), std::string::npos) << embedded.out;

  // Without settings the early look reads the line as the engine would.
  Workspace bare;
  std::string missing = "加载连接失败：open " + (bare.conf() / "connection.properties").string() +
                        ": no such file or directory\n";
  // Standard error says where the run looked; standard output keeps its line as it was.
  std::string looked = "looked for " + (bare.conf() / "connection.properties").string() +
                       " (SPARK_CONF_DIR); the settings folder is chosen by --profile NAME, "
                       "CUMULANE_PROFILE, CUMULANE_CONFIG_DIR or SPARK_CONF_DIR, else ../conf, "
                       "then " +
                       (bare.home() / ".config/cumulane/default").string() + "\n";
  for (std::vector<std::string> line : {std::vector<std::string>{"app.py", "--output", "json"},
                                        {"--engine", "flink", "--name", "--output", "json"}}) {
    auto r = bare.Submit(line);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, missing);
    EXPECT_EQ(r.err, looked);
  }
  auto asked = bare.Submit({"--list", "--output", "json"});
  EXPECT_EQ(asked.out, "");
  EXPECT_EQ(asked.err, missing + looked);

  // Flink reads "--output" as the name and refuses "json": its error, on standard output.
  Stage flink(kRunEngines[1]);
  auto named = flink.ws.Submit({"--name", "--output", "json"});
  EXPECT_EQ(named.status, 1);
  EXPECT_TRUE(named.out.starts_with("参数错误：Unknown option: json\n")) << named.out;
  EXPECT_EQ(named.err, "");
}

TEST(EndingsE2E, NearMissesAreRefused) {
  // Slips of the options for scripts and of any engine's, on every engine alike.
  const std::map<std::string, std::string> kSlips = {{"--wiat", "--wait"},
                                                     {"--timout", "--timeout"},
                                                     {"--outptu", "--output"},
                                                     {"--poll-intervl", "--poll-interval"},
                                                     {"-wait", "--wait"},
                                                     {"--profil", "--profile"},
                                                     {"--name-match", "--name-matches"},
                                                     {"--executor-memmory", "--executor-memory"},
                                                     {"--py-file", "--py-files"},
                                                     {"--jar", "--jars"},
                                                     {"--cof", "--conf"},
                                                     {"--job-core", "--job-cores"},
                                                     {"--worker-gpu", "--worker-gpus"},
                                                     {"--bogus", "--logs"}};
  for (const RunEngine& engine : kRunEngines) {
    Stage stage(engine);
    for (const auto& [slip, meant] : kSlips) {
      SCOPED_TRACE(Label(engine) + " " + slip);
      std::vector<std::string> args = engine.submission;
      args.insert(args.begin(), {slip, "5s"});
      auto r = stage.ws.Submit(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(r.out.starts_with(
          fmt::format("参数错误：unknown option {} (did you mean {}?)\n", slip, meant)))
          << r.out;
    }
    EXPECT_TRUE(stage.service.Bodies().empty());
  }
  // Any other unknown option Spark skips is named on standard error; the rest is as it was.
  Stage spark(kRunEngines[0]);
  spark.Run("jr-1", "");
  auto r = spark.ws.Submit({"--verbose", "--status", "jr-1", "-x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "正在执行【STATUS】操作...\nGet JobRunId: 【jr-1】 Status: 【Running】\n");
  EXPECT_EQ(r.err, "ignored unknown option: --verbose\nignored unknown option: -x\n");
  // After the application the same slips are its own arguments, passed on as typed.
  std::vector<std::string> args = spark.engine.submission;
  for (const auto& [slip, meant] : kSlips) args.insert(args.end(), {slip, meant});
  auto submitted = spark.ws.Submit(args);
  EXPECT_EQ(submitted.status, 0) << submitted.out;
  EXPECT_EQ(submitted.err, "");
  std::vector<std::string> own = {"10"};
  own.insert(own.end(), args.end() - 2 * static_cast<std::ptrdiff_t>(kSlips.size()), args.end());
  std::string json_own;
  for (const std::string& word : own) json_own += (json_own.empty() ? "\"" : ",\"") + word + "\"";
  EXPECT_NE(spark.service.LastBody().find("\"ExtraArgs\":[" + json_own + "]"), std::string::npos)
      << spark.service.LastBody();
}

// The actions on the settings come before the run's own reading of the line and act on no
// line that reading refuses: nothing is probed, shown or written but the refusal.
TEST(EndingsE2E, NearMissesStopTheSettingsActions) {
  Stage stage(kRunEngines[0]);
  const std::filesystem::path dir = stage.ws.work() / "new";
  const std::map<std::string, std::string> kEnv = {{"CUMULANE_ACCESS_KEY_ID", "AKIDNEW"},
                                                   {"CUMULANE_ACCESS_KEY_SECRET", "s"}};
  const std::pair<std::vector<std::string>, std::string> kLines[] = {
      {{"--doctor", "--profil", "prod"}, "unknown option --profil (did you mean --profile?)"},
      {{"--show-config", "--output", "json", "--profil", "prod"},
       "unknown option --profil (did you mean --profile?)"},
      {{"--init-config", dir.string(), "--forse"},
       "unknown option --forse (did you mean --force?)"},
  };
  for (const auto& [args, error] : kLines) {
    SCOPED_TRACE(args.front());
    auto r = stage.ws.Submit(args, kEnv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out + r.err, "参数错误：" + error + "\n" + e2e::EngineHelp("spark") + "\n");
  }
  EXPECT_TRUE(stage.service.Requests().empty());
  EXPECT_FALSE(std::filesystem::exists(dir));
}

// Once a run exists, standard output holds its document whatever the ending.
TEST(EndingsE2E, DocumentNamesTheRunWhateverTheEnding) {
  Stage stage(kRunEngines[1]);
  auto ending = [](const RunResult& r, int status, const std::string& reason) {
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    EXPECT_EQ(JsonAt(r.out, "/Ending/ExitStatus"), std::to_string(status)) << r.out;
    EXPECT_EQ(JsonAt(r.out, "/Ending/Reason"), reason) << r.out;
  };
  // Timed out, after a submission: the id the script needs.
  stage.service.Admin("POST", "/admin/next-run",
                      R"({"final_state":"Succeeded","duration_ms":600000})");
  auto timed = stage.Submit({"--wait", "--timeout", "1s", "--output", "json"});
  ending(timed, 124, "timed-out");
  EXPECT_EQ(JsonAt(timed.out, "/JobRunId").substr(0, 3), "jr-");

  // Polling that fails for good.
  stage.Run("jr-gone", "");
  stage.service.Fault("GetFlinkJobRun", R"("mode":"code","code":404,"message":"no such run")");
  auto gone = stage.ws.Submit({"--status", "jr-gone", "--wait", "--output", "json"});
  ending(gone, 1, "error");
  EXPECT_EQ(JsonAt(gone.out, "/JobRunId"), "jr-gone");
  EXPECT_EQ(JsonAt(gone.out, "/Ending/Message"), "no such run");
  stage.service.Admin("POST", "/admin/fault/clear", "{}");

  for (auto [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(signal);
    stage.Run("jr-on", "");
    bool sent = false;
    auto r =
        stage.ws.SubmitWatching({"--status", "jr-on", "--wait", "--output", "json"},
                                [&](const std::string& seen, pid_t pid) {
                                  if (!sent && seen.find("Wait JobRunId") != std::string::npos) {
                                    ::kill(pid, signal);
                                    sent = true;
                                  }
                                });
    ending(r, status, "interrupted");
    EXPECT_EQ(JsonAt(r.out, "/JobRunId"), "jr-on");
    EXPECT_EQ(JsonAt(r.out, "/State"), "Running");
  }
}

// A state nobody knows ends the wait once the run has an end time; before, it is waited
// through. A failed run says why.
TEST(EndingsE2E, UnknownStateWithEndTimeAndTheReasonOfAFailure) {
  Stage stage(kRunEngines[2]);
  stage.Run("jr-t",
            R"(,"State":"Terminated","EndTime":"2026-12-16 01:00:00","ErrorReason":"OOM\nkilled")");
  auto r = stage.ws.Submit({"--status", "jr-t", "--wait", "--poll-interval", kQuick});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(
      r.out.ends_with("JobRunId: 【jr-t】 ended: 【Terminated】 (unknown final state, exit "
                      "status 2)\nErrorReason: OOM\\x0akilled\n"))
      << r.out;
  stage.Run("jr-w", R"(,"State":"Weird","final_state":"Succeeded","duration_ms":500)");
  EXPECT_EQ(stage.ws.Submit({"--status", "jr-w", "--wait", "--poll-interval", kQuick}).status, 0);

  // A submission whose ending was set in advance: the script's exit 2 branch.
  for (const RunEngine& engine : kRunEngines) {
    SCOPED_TRACE(Label(engine));
    Stage next(engine);
    next.service.Admin("POST", "/admin/next-run",
                       R"({"final_state":"Failed","duration_ms":300,"ErrorReason":"disk full"})");
    auto failed = next.Submit({"--wait", "--poll-interval", kQuick});
    EXPECT_EQ(failed.status, 2) << failed.out;
    EXPECT_TRUE(failed.out.ends_with("ended: 【Failed】 (exit status 2)\nErrorReason: disk full\n"))
        << failed.out;
    auto json = next.Submit({"--wait", "--poll-interval", kQuick, "--output", "json"});
    EXPECT_EQ(json.status, 0);  // the setting was for one run only
    EXPECT_EQ(JsonAt(json.out, "/Ending/Reason"), "succeeded");
  }
}

// Retries are said on standard error, and a Retry-After sets the next pause.
TEST(EndingsE2E, RetriesAreVisibleAndPolite) {
  Stage stage(kRunEngines[0]);
  stage.Run("jr-r", R"(,"final_state":"Succeeded","duration_ms":100)");
  stage.service.Fault("GetJobRun", R"("mode":"gateway","code":429,"retry_after":2,"count":1)");
  auto r = stage.ws.Submit({"--status", "jr-r", "--wait", "--poll-interval", kQuick});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "retrying in 2s: the service answered HTTP 429\n");
  auto requests = stage.service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  auto at = [](const std::string& line) { return std::stoll(JsonAt(line, "/at_ms")); };
  EXPECT_GE(at(requests[1]) - at(requests[0]), 2000);
  EXPECT_LT(at(requests[1]) - at(requests[0]), 4000);
}

// The wait reads only its own run; the driver log's follower rides out what a poll does.
TEST(EndingsE2E, WaitFollowsItsOwnRunAndRidesOut) {
  Stage stage(kRunEngines[0]);
  stage.Run("jr-mine", R"(,"final_state":"Failed","duration_ms":800)");
  stage.service.Fault("GetJobRun", R"("mode":"other-run","count":2)");
  auto r = stage.ws.Submit({"--status", "jr-mine", "--wait", "--poll-interval", kQuick});
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(r.out.find("jr-other"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("the answer is about JobRunId jr-other, not jr-mine"), std::string::npos)
      << r.err;

  // The first read of --status --wait is a read like the others.
  stage.Run("jr-first", R"(,"final_state":"Succeeded","duration_ms":300)");
  stage.service.Fault("GetJobRun", R"("mode":"status","code":503,"count":1)");
  auto first = stage.ws.Submit({"--status", "jr-first", "--wait", "--poll-interval", kQuick});
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(first.err, "retrying in 100ms: the service answered HTTP 503\n");

  stage.Run("jr-log", R"(,"lines":3,"grow":true,"final_state":"Succeeded","duration_ms":2000)");
  // The first fetches of the log come before the follow: the fault lands on a follow fetch.
  bool faulted = false;
  auto followed =
      stage.ws.SubmitWatching({"--logs", "jr-log", "-f", "--wait", "--poll-interval", kQuick},
                              [&](const std::string& seen, pid_t) {
                                if (!faulted && seen.find("Wait JobRunId") != std::string::npos) {
                                  stage.service.Fault("GetSparkLog", R"("mode":"close","count":1)");
                                  faulted = true;
                                }
                              });
  EXPECT_EQ(followed.status, 0) << followed.out << followed.err;
  EXPECT_NE(followed.err.find("retrying in 3s"), std::string::npos) << followed.err;
}

// The wait ends when nobody reads it; a failing standard error beside a document changes no
// exit status; a signal ends a client whose output nobody reads.
TEST(EndingsE2E, StreamsThatFail) {
  Stage stage(kRunEngines[2]);
  stage.Run("jr-long", "");
  auto closed = stage.ws.SubmitThroughShell(
      R"(exec "$0" "$@" >&-)", {"--status", "jr-long", "--wait", "--poll-interval", kQuick});
  EXPECT_EQ(closed.status, 1);
  EXPECT_LE(stage.Actions().size(), 1u);

  stage.Run("jr-f", R"(,"final_state":"Failed","duration_ms":200)");
  auto no_err = stage.ws.SubmitThroughShell(
      R"(exec "$0" "$@" 2>&-)",
      {"--status", "jr-f", "--wait", "--poll-interval", kQuick, "--output", "json"});
  EXPECT_EQ(no_err.status, 2);
  EXPECT_EQ(JsonAt(no_err.out, "/Ending/Reason"), "failed") << no_err.out;
  bool named = false;
  for (const auto& line : stage.ws.Log()) {
    named = named || line.starts_with("[E] write error on standard error: ");
  }
  EXPECT_TRUE(named);

  Stage spark(kRunEngines[0]);
  spark.Run("jr-big", R"(,"lines":20000)");
  std::string fifo = (spark.ws.work() / "out.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The shell holds the pipe open and never reads it, so the client's writes stall once it
  // is full; a client the signal cannot end is killed in the end, with 137.
  auto stalled = spark.ws.SubmitThroughShell(
      fmt::format(R"(exec 3<>"{0}"; "$0" "$@" > "{0}" & pid=$!; sleep 2; kill -TERM $pid; )"
                  R"(for i in 1 2 3 4 5 6 7 8; do kill -0 $pid 2>/dev/null || break; sleep 1; )"
                  R"(done; kill -KILL $pid 2>/dev/null; wait $pid; echo "status $?")",
                  fifo),
      {"--logs", "jr-big", "-n", "20000", "-f"});
  EXPECT_EQ(stalled.out, "status 143\n");
}

}  // namespace
