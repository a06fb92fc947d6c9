// What a scheduler needs beyond the exit status, end to end: a submission whose answer never
// came is said to have an unknown outcome; a dry run shows the signed request and sends
// nothing; events as JSON lines; a waited run cancelled with the task that waited.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using e2e::JsonAt;
using e2e::RunResult;
using e2e::Service;
using e2e::Workspace;

// The tests pick engines by position as well as by loop, so the order matters: the first must be
// Spark, whose options and event fields are spelled out below.
const std::vector<e2e::JobEngine>& kDeskEngines = e2e::JobEngines();

// A service whose runs move every 200 ms, and a workspace for one engine.
struct Desk {
  // The engine's name goes into the connection, so the commands run from this workspace need no
  // --engine.
  explicit Desk(const e2e::JobEngine& engine)
      : service({"--state-interval-ms", "200"}), engine(engine) {
    ws.WriteStandardConnection(service.endpoint(), engine.name);
  }
  // The fields are pasted into the JSON object after the workspace id, so a text that is not empty
  // must begin with a comma, as in ,"lines":3.
  void Run(const std::string& id, const std::string& fields = "") const {
    service.Admin("POST", "/admin/run",
                  fmt::format(R"({{"engine":"{}","JobRunId":"{}","WorkspaceId":"ws-e2e"{}}})",
                              e2e::EngineLabel(engine), id, fields));
  }
  std::vector<std::string> Actions() const { return service.Actions(); }
  // Extra options go in front of the submission's own arguments. In a Spark line, what follows the
  // application file is handed to the application, so an option added at the end would not reach
  // the client.
  RunResult Submit(std::vector<std::string> before = {}) const {
    before.insert(before.end(), engine.submission.begin(), engine.submission.end());
    return ws.Submit(before);
  }

  Service service;
  Workspace ws;
  // Held by reference, so the engine must outlive the desk; the elements of kDeskEngines do.
  const e2e::JobEngine& engine;
};

const std::string kUnknownOutcome =
    "the service may have accepted this submission: look with --list before submitting "
    "again; with --idempotency-key the same command would find that run itself\n";

// A submission that went out and got no answer: exit 4, sent once; nothing sent at all: 1.
TEST(SchedulingE2E, UnknownOutcomeIsItsOwnStatus) {
  for (const e2e::JobEngine& engine : kDeskEngines) {
    SCOPED_TRACE(e2e::EngineLabel(engine));
    Desk desk(engine);
    for (std::string output : {"text", "json", "jsonl"}) {
      // Keeps the list of actions to this output format, so one entry means one send.
      desk.service.Admin("POST", "/admin/requests/clear", "{}");
      // The fault is used up by one request. If the client sent the submission again, the second
      // try would get through and start a run, and a second action would be recorded.
      desk.service.Fault(engine.start, R"("mode":"close","count":1)");
      auto r = desk.Submit({"--output", output, "--wait"});
      EXPECT_EQ(r.status, 4) << r.out << r.err;
      EXPECT_EQ(desk.Actions(), std::vector<std::string>{engine.start});
      // The machine-readable formats carry the ending on standard output, each in its own layout;
      // text has just the notice checked below.
      if (output == "json") {
        EXPECT_EQ(JsonAt(r.out, "/Ending/Reason"), "unknown-outcome") << r.out;
        EXPECT_EQ(JsonAt(r.out, "/Ending/ExitStatus"), "4") << r.out;
      } else if (output == "jsonl") {
        EXPECT_EQ(JsonAt(r.out, "/event"), "ended") << r.out;
        EXPECT_EQ(JsonAt(r.out, "/reason"), "unknown-outcome") << r.out;
        EXPECT_EQ(JsonAt(r.out, "/exit"), "4") << r.out;
      }
      // The notice goes to standard output for text and to standard error for the other two, where
      // standard output is kept for JSON.
      EXPECT_TRUE((output == "text" ? r.out : r.err).ends_with(kUnknownOutcome)) << r.out << r.err;
    }
  }
  Workspace nowhere;
  // Nothing is expected to listen on port 1, so the connection is refused before a request can
  // leave. The outcome is then known, and the status is the ordinary 1 instead of 4.
  nowhere.WriteStandardConnection("http://127.0.0.1:1");
  auto refused = nowhere.Submit(kDeskEngines[0].submission);
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_EQ(refused.out.find("may have accepted"), std::string::npos) << refused.out;
}

// The body a dry run shows: the line after the blank line that ends the headers.
std::string DryRunBody(const std::string& out) {
  // The body must be a single line. For a header H: v, a blank line and {}, the blank is found at
  // 4, the body starts at 6, the next newline is at 8, and 8 - 4 - 2 gives the length 2.
  std::size_t blank = out.find("\n\n");
  if (blank == std::string::npos) return "<none>";
  std::size_t end = out.find('\n', blank + 2);
  return out.substr(blank + 2, end - blank - 2);
}

// A dry run of each engine's actions sends nothing, and shows the very body a real run sends.
TEST(SchedulingE2E, DryRunShowsWhatWouldBeSent) {
  for (const e2e::JobEngine& engine : kDeskEngines) {
    Desk desk(engine);
    // The real --status and --kill below need a run that exists; the dry runs do not send anything
    // to find it.
    desk.Run("jr-1");
    const std::vector<std::vector<std::string>> kLines = {
        engine.submission, {"--status", "jr-1"}, {"--kill", "jr-1"}, {"--list"}};
    for (const auto& line : kLines) {
      SCOPED_TRACE(e2e::EngineLabel(engine) + " " + line[0]);
      // Clears what the previous action's real run sent, or the check for no requests would see
      // it.
      desk.service.Admin("POST", "/admin/requests/clear", "{}");
      std::vector<std::string> dry = line;
      // Put in front, because at the end of a Spark submission it would become an argument of the
      // application.
      dry.insert(dry.begin(), "--dry-run");
      auto text = desk.ws.Submit(dry);
      // Added to the same line, which now holds both --output json and --dry-run. The two forms
      // therefore describe the same action.
      dry.insert(dry.begin(), {"--output", "json"});
      auto json = desk.ws.Submit(dry);
      // This has to stand before the real run, which does send a request.
      EXPECT_TRUE(desk.service.Requests().empty());
      for (const RunResult* r : {&text, &json}) {
        EXPECT_EQ(r->status, 0) << r->out << r->err;
        EXPECT_TRUE(r->err.ends_with("\ndry run: nothing was sent\n")) << r->err;
      }
      EXPECT_TRUE(text.out.starts_with("POST " + desk.service.endpoint() + "\n")) << text.out;
      // The signature is masked in the headers, while the canonical request and the string to sign
      // are shown in full layout for comparison.
      EXPECT_NE(text.out.find(", Signature=******\n"), std::string::npos) << text.out;
      EXPECT_NE(text.out.find("\n\ncanonical request:\nPOST\n/\n"), std::string::npos);
      EXPECT_NE(text.out.find("\n\nstring to sign:\nAWS4-HMAC-SHA256\n"), std::string::npos);
      // The keys are compared as a list, so their order counts as well as their names.
      EXPECT_EQ(e2e::JsonKeys(json.out),
                (std::vector<std::string>{"Method", "Url", "Headers", "Body", "CanonicalRequest",
                                          "StringToSign"}))
          << json.out;
      EXPECT_TRUE(
          JsonAt(json.out, "/Headers/Authorization")
              .starts_with(std::string("AWS4-HMAC-SHA256 Credential=") + e2e::kAccessKeyId + "/"))
          << json.out;
      EXPECT_TRUE(JsonAt(json.out, "/Headers/Authorization").ends_with("Signature=******"));
      // The same arguments without the dry run. Its recorded body is the reference for both the
      // text and the JSON form, so a change in building requests must reach both paths.
      auto real = desk.ws.Submit(line);
      EXPECT_EQ(real.status, 0) << real.out;
      EXPECT_EQ(DryRunBody(text.out), desk.service.LastBody());
      EXPECT_EQ(JsonAt(json.out, "/Body"), desk.service.LastBody());
    }
  }
}

// Secrets stay hidden in a dry run; a bad command line is refused; a dry run waits for nothing.
TEST(SchedulingE2E, DryRunMasksAndRefuses) {
  Desk desk(kDeskEngines[0]);
  auto r = desk.ws.Submit(e2e::ArgsThen(
      {"--dry-run"},
      e2e::ArgsThen(e2e::ResourceArgs(kDeskEngines[0]),
                    {"--name", "n", "--conf", "spark.hadoop.fs.s3a.secret.key=S3SECRET", "--conf",
                     "spark.db.password=PWVALUE", "--conf", "spark.ok=visible", "app.py",
                     "--password", "hunter2", "--db-credential=CREDVALUE"})));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string log = e2e::ReadFile(desk.ws.work() / "log.log");
  for (std::string_view secret :
       {"S3SECRET", "PWVALUE", "hunter2", "CREDVALUE", e2e::kAccessKeySecret}) {
    EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << "\n" << r.out;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << secret;
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(r.out.find("spark.ok=visible"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("spark.hadoop.fs.s3a.secret.key=******")"), std::string::npos);
  EXPECT_NE(r.out.find(R"("--password","******","--db-credential=******")"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(R"("AccessKeySecret":"******")"), std::string::npos);

  // The run's record echoes the submission: its document masks the same settings.
  desk.service.Admin("POST", "/admin/next-run", R"({"final_state":"Failed","duration_ms":100})");
  auto echoed = desk.ws.Submit(
      e2e::ArgsThen({"--wait", "--poll-interval", "100ms", "--output", "json"},
                    e2e::ArgsThen(e2e::ResourceArgs(kDeskEngines[0]),
                                  {"--conf", "spark.db.password=PWVALUE", "app.py"})));
  EXPECT_EQ(echoed.status, 2) << echoed.err;
  EXPECT_EQ(JsonAt(echoed.out, "/SparkSubmitData/Conf/0"), "spark.db.password=******");
  EXPECT_EQ(echoed.out.find("PWVALUE"), std::string::npos) << echoed.out;
  desk.service.Admin("POST", "/admin/requests/clear", "{}");

  auto bad = desk.ws.Submit({"--dry-run", "--driver-cores", "x", "app.py"});
  EXPECT_EQ(bad.status, 1);
  auto waits = desk.ws.Submit({"--dry-run", "--wait", "--status", "jr-1"});
  EXPECT_EQ(waits.status, 1);
  EXPECT_TRUE(waits.err.starts_with("参数错误：--dry-run cannot be used with --wait")) << waits.err;
  EXPECT_EQ(waits.out, "");
  EXPECT_TRUE(desk.service.Requests().empty());
}

// How many requests of the action the service received, and whether each named the run.
int CancelsOf(const Desk& desk, const std::string& run_id) {
  int cancels = 0;
  for (const auto& body : desk.service.Bodies()) {
    // Submissions and status polls are in the same list, so bodies with another action are passed
    // over.
    if (JsonAt(body, "/Action") != desk.engine.cancel) continue;
    // The quotes are part of the search, so an id such as jr-1 does not match inside jr-12.
    EXPECT_NE(body.find('"' + run_id + '"'), std::string::npos) << body;
    ++cancels;
  }
  return cancels;
}

// Ten minutes is far beyond the waits in these tests, so such a run is still going when a time
// limit, a signal or a lost reader stops the client.
const std::string kLongRun = R"({"final_state":"Succeeded","duration_ms":600000})";

// A wait stopped by the time limit or a signal cancels its run once when asked, never unasked.
TEST(SchedulingE2E, CancelOnExit) {
  for (const e2e::JobEngine& engine : kDeskEngines) {
    SCOPED_TRACE(e2e::EngineLabel(engine));
    Desk desk(engine);
    desk.service.Admin("POST", "/admin/next-run", kLongRun);
    // The run lasts ten minutes and the limit is one second, so the limit is what ends the wait,
    // with status 124.
    auto r = desk.Submit({"--wait", "--timeout", "1s", "--cancel-on-exit"});
    EXPECT_EQ(r.status, 124) << r.out;
    std::string id = e2e::Capture(r.out, "waiting for JobRunId: 【([^】]+)】");
    EXPECT_TRUE(r.out.ends_with("cancel requested for JobRunId: 【" + id + "】: accepted\n"))
        << r.out;
    EXPECT_EQ(CancelsOf(desk, id), 1);
    // Asks the service afterwards, so the test proves that the run was stopped and not merely that
    // a request was sent.
    auto after = desk.ws.Submit({"--status", id});
    EXPECT_NE(after.out.find("Status: 【Cancelled】"), std::string::npos) << after.out;
  }
  struct Case {
    std::vector<std::string> more;
    // A signal of 0 stands for none: the time limit ends that case. The other statuses are 128
    // plus the signal number: 128 + 15 = 143 for SIGTERM and 128 + 2 = 130 for SIGINT.
    int signal, status, cancels;
  };
  const Case kCases[] = {{{"--cancel-on-exit"}, SIGTERM, 143, 1},
                         {{"--cancel-on-exit", "--output", "json"}, SIGINT, 130, 1},
                         {{}, SIGTERM, 143, 0},
                         {{"--timeout", "1s"}, 0, 124, 0}};
  Desk desk(kDeskEngines[1]);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.status);
    // The cases share one desk, so each needs its own run. Status and cancels together make the id
    // unique: SIGTERM comes twice, as jr-on-143-1 and jr-on-143-0.
    const std::string id = fmt::format("jr-on-{}-{}", c.status, c.cancels);
    desk.Run(id);
    desk.service.Admin("POST", "/admin/requests/clear", "{}");
    std::vector<std::string> args = {"--status", id, "--wait", "--poll-interval", "100ms"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    // Starts as true when there is no signal to send, so the callback then leaves the client
    // alone.
    bool sent = c.signal == 0;
    auto r = desk.ws.SubmitWatching(args, [&](const std::string&, pid_t pid) {
      // A recorded request shows that the client has started its work. The service is asked
      // instead of the output, which works for the JSON case too.
      if (!sent && !desk.service.Bodies().empty()) {
        ::kill(pid, c.signal);
        sent = true;
      }
    });
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(CancelsOf(desk, id), c.cancels);
    // The SIGINT case is the one with JSON output, so its ending can be read as a document.
    if (c.signal == SIGINT) {
      EXPECT_EQ(JsonAt(r.out, "/Ending/Message"),
                "stopped waiting on SIGINT; cancel requested: accepted");
    }
  }
  // A second signal while the cancel is under way ends the client at once.
  desk.Run("jr-twice");
  // The cancel's answer is held back for 20 seconds, which leaves time for the second signal to
  // arrive while the client waits for it.
  desk.service.Fault(desk.engine.cancel, R"("mode":"delay","delay_ms":20000,"count":1)");
  // Counts the signals sent and so decides what to wait for next: the start of the wait at 0, the
  // cancel message at 1, nothing more at 2.
  int signals = 0;
  const auto started = std::chrono::steady_clock::now();
  auto twice = desk.ws.SubmitWatching(
      {"--status", "jr-twice", "--wait", "--cancel-on-exit", "--poll-interval", "100ms"},
      [&](const std::string& seen, pid_t pid) {
        bool cancelling = seen.find("cancelling it") != std::string::npos;
        if (signals == 0 && seen.find("Wait JobRunId") != std::string::npos) {
          ::kill(pid, SIGTERM);
          signals = 1;
        } else if (signals == 1 && cancelling) {
          // The line comes as the wait ends; the cancel's request follows it.
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          ::kill(pid, SIGTERM);
          signals = 2;
        }
      });
  EXPECT_EQ(signals, 2);
  // The exact status is left open; what matters is that it does not look like success.
  EXPECT_NE(twice.status, 0);
  // The limit of 10 seconds is below the 20 second delay, so passing it proves that the client did
  // not wait for the cancel's answer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  // Without --wait there is nothing to stop, so the option is refused on the command line instead
  // of being ignored.
  auto alone = desk.ws.Submit({"--status", "jr-1", "--cancel-on-exit"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_TRUE(alone.out.starts_with("参数错误：--cancel-on-exit applies only with --wait"));
}

// The id a submission's answer names is cancelled whole or not at all: one with a comma is
// never sent, so the run after the comma is left alone.
TEST(SchedulingE2E, CancelOnExitSendsNoIdThatHoldsAnother) {
  for (const e2e::JobEngine& engine : kDeskEngines) {
    SCOPED_TRACE(e2e::EngineLabel(engine));
    Desk desk(engine);
    desk.Run("jr-victim");
    desk.service.Admin(
        "POST", "/admin/next-run",
        R"({"final_state":"Succeeded","duration_ms":600000,"JobRunId":"jr-new,jr-victim"})");
    auto r = desk.Submit({"--wait", "--timeout", "1s", "--cancel-on-exit", "--output", "json"});
    EXPECT_EQ(r.status, 124) << r.out << r.err;
    EXPECT_EQ(JsonAt(r.out, "/JobRunId"), "jr-new,jr-victim") << r.out;
    EXPECT_EQ(JsonAt(r.out, "/Ending/Message"),
              "the time limit of 1s ran out; cancel not sent: the service named an id no request "
              "can carry");
    EXPECT_TRUE(
        r.err.ends_with("cancel for JobRunId: 【jr-new,jr-victim】 not sent: the service "
                        "named an id no request can carry\n"))
        << r.err;
    for (const auto& action : desk.Actions()) EXPECT_NE(action, engine.cancel);
    auto victim = desk.ws.Submit({"--status", "jr-victim"});
    EXPECT_NE(victim.out.find("Status: 【Running】"), std::string::npos) << victim.out;
  }
}

// Every line of events is JSON; the first names the run while it goes on; the last says the
// exit status the process ends with, whatever the ending.
TEST(SchedulingE2E, EventsAsJsonLines) {
  Desk desk(kDeskEngines[0]);
  struct Case {
    std::string next_run;  // the submitted run's ending, set in advance
    std::vector<std::string> more;
    int status;
    std::string reason;
  };
  // One case for each way a wait can end. The two long runs differ in what stops them: the
  // client's own limit of one second, or the signal sent below.
  const Case kCases[] = {
      {R"({"final_state":"Succeeded","duration_ms":1200})", {}, 0, "succeeded"},
      {R"({"final_state":"Failed","duration_ms":300,"ErrorReason":"disk full"})",
       {"--conf", "spark.db.password=PWVALUE"},
       2,
       "failed"},
      {R"({"final_state":"Cancelled","duration_ms":300})", {}, 3, "cancelled"},
      {kLongRun, {"--timeout", "1s"}, 124, "timed-out"},
      {kLongRun, {}, 143, "interrupted"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.status);
    // Must come before the client starts, as it applies to the next run submitted.
    desk.service.Admin("POST", "/admin/next-run", c.next_run);
    std::vector<std::string> args = {"--output", "jsonl", "--wait", "--poll-interval", "100ms"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    args.insert(args.end(), desk.engine.submission.begin(), desk.engine.submission.end());
    std::string first;
    auto r = desk.ws.SubmitWatching(args, [&](const std::string& out, pid_t pid) {
      // Standard error's text comes here too; the events are standard output's.
      if (!first.empty() || !out.starts_with('{') || out.find('\n') == std::string::npos) return;
      // Once set, this also makes the callback return early, so the signal below goes out once.
      first = out.substr(0, out.find('\n'));  // read while the client still waits
      // Sent after the submitted event, so the run has an id by then and the ending can name it.
      if (c.status == 143) ::kill(pid, SIGTERM);
    });
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // The schema number is read from the first event, so a reader can tell the format before
    // handling the rest.
    EXPECT_EQ(JsonAt(first, "/schema"), "1") << first;
    EXPECT_EQ(JsonAt(first, "/event"), "submitted");
    EXPECT_EQ(JsonAt(first, "/engine"), "spark");
    std::string id = JsonAt(first, "/id");
    EXPECT_EQ(id.substr(0, 3), "jr-");
    // The time is in UTC with exactly three digits of milliseconds; the whole string must match,
    // not a part of it.
    EXPECT_TRUE(std::regex_match(JsonAt(first, "/time"),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
    std::string last;
    // Walks through the lines and leaves the final one in last. A line of plain text would yield
    // no keys and fail, and each event must carry the id of the first.
    for (std::size_t at = 0; at < r.out.size();) {
      std::size_t end = r.out.find('\n', at);
      last = r.out.substr(at, end - at);
      EXPECT_FALSE(e2e::JsonKeys(last).empty()) << last;
      EXPECT_EQ(JsonAt(last, "/id"), id) << last;
      at = end + 1;
    }
    EXPECT_EQ(JsonAt(last, "/event"), "ended");
    // The event's exit value is compared with the status the process really ended with, which was
    // checked above.
    EXPECT_EQ(JsonAt(last, "/exit"), std::to_string(c.status));
    EXPECT_EQ(JsonAt(last, "/reason"), c.reason);
    EXPECT_EQ(JsonAt(last, "/record/JobRunId"), id);
    EXPECT_EQ(JsonAt(last, "/name"), "pi");
    // Only the failed case has the error reason and the password setting, so the checks on its
    // record belong to it alone.
    if (c.status == 2) {
      EXPECT_NE(r.out.find(R"({"event":"state","id":")" + id + R"(","state":"Failed")"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(JsonAt(last, "/record/ErrorReason"), "disk full");
      EXPECT_EQ(JsonAt(last, "/record/SparkSubmitData/Conf/0"), "spark.db.password=******");
      EXPECT_EQ(r.out.find("PWVALUE"), std::string::npos);
    }
    // The message for people moves to standard error, which is what keeps standard output pure
    // JSON.
    EXPECT_NE(r.err.find("作业提交成功"), std::string::npos) << r.err;
  }
  // Retries and the driver log's lines are events too.
  desk.Run("jr-log", R"(,"lines":3,"final_state":"Succeeded","duration_ms":1500)");
  // A single 503 is used up by one poll. The client must report attempt 1, ask again and still
  // finish with status 0.
  desk.service.Fault("GetJobRun", R"("mode":"status","code":503,"count":1)");
  auto logs = desk.ws.Submit(
      {"--logs", "jr-log", "-f", "--wait", "--poll-interval", "100ms", "--output", "jsonl"});
  EXPECT_EQ(logs.status, 0) << logs.out << logs.err;
  // No submission was made here, yet the stream opens with the same event, so a reader handles
  // followed and submitted runs alike.
  EXPECT_TRUE(
      logs.out.starts_with(R"({"schema":1,"event":"submitted","id":"jr-log","engine":"spark")"))
      << logs.out;
  EXPECT_NE(
      logs.out.find(
          R"("event":"retry","id":"jr-log","attempt":1,"reason":"the service answered HTTP 503")"),
      std::string::npos)
      << logs.out;
  EXPECT_NE(logs.out.find(R"({"event":"log","id":"jr-log","line":")"), std::string::npos)
      << logs.out;
  // An action that follows no run takes no events.
  auto list = desk.ws.Submit({"--list", "--output", "jsonl"});
  EXPECT_EQ(list.status, 1);
}

// A reader that takes the first event and goes: the client ends with 1 and cancels nothing.
// Settings that cannot be read end the events too: one line, the only one on standard output.
TEST(SchedulingE2E, EventsWhenTheSettingsFail) {
  e2e::Workspace ws;  // no settings written
  auto r = ws.Submit({"--output", "jsonl", "--list"});
  EXPECT_EQ(r.status, 1);
  // One newline means one event: the ending is the whole stream, with no submitted event before
  // it.
  ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_EQ(JsonAt(r.out, "/event"), "ended");
  EXPECT_EQ(JsonAt(r.out, "/exit"), "1");
  // The cause is explained on standard error, so the single JSON line stays alone on standard
  // output.
  EXPECT_NE(r.err.find("加载连接失败："), std::string::npos) << r.err;
}

TEST(SchedulingE2E, EventsReaderGone) {
  Desk desk(kDeskEngines[2]);
  // The run must still be going when the reader leaves; a short one could end first and hide the
  // case.
  desk.service.Admin("POST", "/admin/next-run", kLongRun);
  std::vector<std::string> args = {"--output",         "jsonl",           "--wait",
                                   "--cancel-on-exit", "--poll-interval", "100ms"};
  args.insert(args.end(), desk.engine.submission.begin(), desk.engine.submission.end());
  // head leaves after one line, so a later write by the client meets a closed pipe. The pipeline's
  // own status would be that of head, so the group prints the client's status to standard error.
  auto r = desk.ws.SubmitThroughShell(R"({ "$0" "$@"; echo "status $?" >&2; } | head -1)", args);
  EXPECT_EQ(JsonAt(r.out, "/event"), "submitted") << r.out;
  EXPECT_NE(r.err.find("status 1\n"), std::string::npos) << r.err;
  // The lost reader is neither a time limit nor a signal, so --cancel-on-exit must not act and the
  // run goes on.
  for (const auto& action : desk.Actions()) EXPECT_NE(action, desk.engine.cancel);
}

}  // namespace
