// The last words of a run under hostile answers and signals, end to end: the ended event
// carries a record of any size whole and still closes the stream, a state nobody knows is
// shown cut and escaped, and a signal that stops a submission in flight says the outcome is
// unknown in every output while an ignored one stays ignored.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using e2e::JsonAt;
using e2e::RunResult;
using e2e::Service;
using e2e::Workspace;

const e2e::JobEngine& kStopSpark = e2e::JobEngines()[0];

struct StopStage {
  StopStage() { ws.WriteStandardConnection(service.endpoint()); }
  void Run(const std::string& fields) const {
    service.Admin("POST", "/admin/run", R"({"WorkspaceId":"ws-e2e",)" + fields + "}");
  }
  Service service;
  Workspace ws;
};

// A value as every shown service text is cut: its first 64 KiB and a note of the rest.
std::string StopCut(const std::string& value) {
  constexpr std::size_t kShown = 64 * 1024;
  return value.substr(0, kShown) +
         fmt::format("... ({} more bytes not shown)", value.size() - kShown);
}

std::vector<std::string> StopLines(const std::string& out) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

// One item of the hardening table each: the answer that shows it, the exit status, the
// outputs.
TEST(EventsHardeningE2E, HugeRecordStillEndsTheStream) {
  StopStage stage;
  const std::string name(500'000, '<');
  stage.Run(R"("JobRunId":"jr-big","State":"Succeeded","Name":")" + name + R"(")");
  auto r = stage.ws.Submit({"--status", "jr-big", "--wait", "--output", "jsonl"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.out.ends_with("}}\n"));
  std::vector<std::string> lines = StopLines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(JsonAt(lines[0], "/event"), "submitted");
  EXPECT_EQ(JsonAt(lines[1], "/event"), "state");
  const std::string& ended = lines[2];
  EXPECT_EQ(JsonAt(ended, "/event"), "ended");
  EXPECT_EQ(JsonAt(ended, "/exit"), "0");
  EXPECT_TRUE(JsonAt(ended, "/name") == StopCut(name));
  EXPECT_TRUE(JsonAt(ended, "/record/Name") == name);
  EXPECT_EQ(JsonAt(ended, "/record/JobRunId"), "jr-big");
  EXPECT_EQ(e2e::JsonKeys(ended),
            (std::vector<std::string>{"event", "id", "state", "name", "exit", "reason", "message",
                                      "time", "record"}));
}

TEST(EventsHardeningE2E, UnknownFinalStateIsCutAndEscaped) {
  StopStage stage;
  const std::string tail(100'000, 's');
  const std::string state = "Gone\x1b[2J" + tail;
  // Cut first, then its control characters escaped.
  const std::string shown = "Gone\\x1b[2J" + StopCut(state).substr(8);
  stage.Run(R"("JobRunId":"jr-odd","EndTime":"2026-12-16 01:00:00","State":"Gone\u001b[2J)" + tail +
            R"(")");
  auto text = stage.ws.Submit({"--status", "jr-odd", "--wait"});
  EXPECT_EQ(text.status, 2);
  const std::string ended =
      "JobRunId: 【jr-odd】 ended: 【" + shown + "】 (unknown final state, exit status 2)\n";
  EXPECT_TRUE(text.out.ends_with(ended)) << text.out.substr(text.out.rfind("JobRunId: ")).size();

  auto events = stage.ws.Submit({"--status", "jr-odd", "--wait", "--output", "jsonl"});
  EXPECT_EQ(events.status, 2);
  std::vector<std::string> lines = StopLines(events.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(events.err.ends_with(ended));
  EXPECT_EQ(JsonAt(lines.back(), "/reason"), "failed");
  EXPECT_TRUE(JsonAt(lines.back(), "/message") ==
              StopCut("the run ended in the unknown state " + shown));
  EXPECT_TRUE(JsonAt(lines.back(), "/state") == StopCut(state));
}

// Runs a Spark submission whose answer the service holds, and sends `signal` once the client
// has logged the request it is about to send: by then the submission is under way. With
// `shell_prefix`, a shell runs it before it starts the client; with `again_in_wait`, the signal
// comes a second time once the wait has shown the run's state.
RunResult StopDuringSubmission(const StopStage& stage, std::vector<std::string> args, int signal,
                               const std::string& shell_prefix = "", bool again_in_wait = false) {
  stage.service.Fault("StartJobRun", R"("mode":"delay","delay_ms":3000,"count":1)");
  args.insert(args.end(), kStopSpark.submission.begin(), kStopSpark.submission.end());
  std::thread sender;
  std::atomic<bool> sent = false;
  bool sent_in_wait = false;
  auto watch = [&](const std::string& out, pid_t pid) {
    if (again_in_wait && !sent_in_wait && out.find("Wait JobRunId") != std::string::npos) {
      sent_in_wait = ::kill(pid, signal) == 0;
    }
    if (sender.joinable()) return;
    sender = std::thread([&stage, &sent, pid, signal] {
      for (int i = 0; i < 2000; ++i) {
        auto log = stage.ws.Log();
        if (std::ranges::any_of(log, [](const std::string& line) {
              return line.find("start run request is") != std::string::npos;
            })) {
          sent = ::kill(pid, signal) == 0;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  };
  RunResult r;
  if (shell_prefix.empty()) {
    r = stage.ws.SubmitWatching(args, watch);
  } else {
    std::vector<std::string> shell = {"-c", shell_prefix + R"( exec "$0" "$@")",
                                      CUMULANE_SUBMIT_BIN};
    shell.insert(shell.end(), args.begin(), args.end());
    r = e2e::RunProgram("/bin/sh", shell, stage.ws.work(),
                        {{"SPARK_CONF_DIR", stage.ws.conf().string()}}, std::chrono::seconds(60),
                        watch);
  }
  if (sender.joinable()) sender.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(sent_in_wait, again_in_wait);
  return r;
}

TEST(EventsHardeningE2E, SignalDuringTheSubmissionLeavesTheOutcomeUnknown) {
  const std::string kMayHave =
      "the service may have accepted this submission: look with --list before submitting again";
  for (auto [signal, status, name] :
       {std::tuple{SIGINT, 130, "SIGINT"}, std::tuple{SIGTERM, 143, "SIGTERM"}}) {
    SCOPED_TRACE(name);
    StopStage stage;
    const std::string why = fmt::format("stopped on {} while the submission was in flight", name);
    const std::string message = why + "; " + kMayHave;

    auto text = StopDuringSubmission(stage, {}, signal);
    EXPECT_EQ(text.status, status) << text.out;
    EXPECT_TRUE(text.out.ends_with("执行【SUBMIT】失败，错误信息：" + why + "\n" + kMayHave + "\n"))
        << text.out;
    EXPECT_EQ(text.out.find("作业提交成功"), std::string::npos) << text.out;

    auto json = StopDuringSubmission(stage, {"--output", "json", "--wait"}, signal);
    EXPECT_EQ(json.status, status) << json.err;
    EXPECT_EQ(json.out, fmt::format(R"({{"Ending":{{"ExitStatus":{},"Reason":"unknown-outcome",)"
                                    R"("Message":"{}"}}}})"
                                    "\n",
                                    status, message));
    EXPECT_TRUE(json.err.ends_with(kMayHave + "\n")) << json.err;

    auto jsonl = StopDuringSubmission(stage, {"--output", "jsonl", "--wait"}, signal);
    EXPECT_EQ(jsonl.status, status) << jsonl.err;
    EXPECT_EQ(e2e::ReplaceMatches(jsonl.out, R"("time":"[^"]+")", R"("time":"T")"),
              fmt::format(R"({{"event":"ended","id":null,"state":null,"name":"pi","exit":{},)"
                          R"("reason":"unknown-outcome","message":"{}","time":"T","record":{{}}}})"
                          "\n",
                          status, message));
  }
}

// A client started with SIGINT ignored (a background job of a non-interactive shell) keeps
// ignoring it, in the submission and in the wait.
TEST(EventsHardeningE2E, IgnoredInterruptStaysIgnored) {
  StopStage stage;
  stage.service.Admin("POST", "/admin/next-run",
                      R"({"final_state":"Succeeded","duration_ms":800})");
  auto r = StopDuringSubmission(stage, {"--wait", "--poll-interval", "100ms"}, SIGINT,
                                "trap '' INT;", /*again_in_wait=*/true);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("作业提交成功"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ended: 【Succeeded】"), std::string::npos) << r.out;
}

}  // namespace
