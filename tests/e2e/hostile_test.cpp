// Hostile surroundings end to end: a stalled service, a reader that goes away, output that
// cannot be written, closed standard descriptors, control characters and huge messages from
// the service, and secrets dressed up on the command line.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "harness.h"

namespace {

using e2e::Service;
using e2e::Workspace;

class HostileE2E : public ::testing::Test {
 protected:
  HostileE2E() { ws.WriteStandardConnection(service.endpoint()); }

  void MakeRun(const std::string& fields) {
    service.Admin("POST", "/admin/run", R"({"WorkspaceId":"ws-e2e",)" + fields + "}");
  }
  // Runs a shell line in the work directory with the client as $SUBMIT.
  e2e::RunResult Shell(const std::string& line) {
    return e2e::RunProgram(
        "/bin/sh", {"-c", line}, ws.work(),
        {{"SPARK_CONF_DIR", ws.conf().string()}, {"SUBMIT", CUMULANE_SUBMIT_BIN}});
  }
  bool LogHas(const std::string& record) {
    for (const auto& line : ws.Log()) {
      if (line == record) return true;
    }
    return false;
  }

  Service service;
  Workspace ws;
};

// The service stops answering in the middle of following; an interrupt still ends the run
// at once, as an interrupt while following does.
TEST_F(HostileE2E, InterruptEndsAStalledFetch) {
  MakeRun(R"("JobRunId":"jr-stall","lines":3)");
  std::thread interrupter;
  auto r = ws.SubmitWatching({"--logs", "jr-stall", "-f"}, [&](const std::string& out, pid_t pid) {
    if (interrupter.joinable() || out.find("line 000002") == std::string::npos) return;
    // The tail is written; the first follow request (after 1 s) never gets its answer.
    service.Fault("GetSparkLog", R"("mode":"delay","delay_ms":600000)");
    interrupter = std::thread([pid] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      ::kill(pid, SIGINT);
    });
  });
  if (interrupter.joinable()) interrupter.join();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with("INFO driver jr-stall line 000002\n\n")) << r.out;
}

// `--logs ID -f | head -3`: once head is gone, the follower ends instead of polling on.
TEST_F(HostileE2E, ClosedPipeEndsTheFollower) {
  MakeRun(R"("JobRunId":"jr-pipe","lines":3,"grow":true)");
  auto r = Shell(R"({ timeout 40 "$SUBMIT" --logs jr-pipe -f; echo "status $?" >&2; } | head -3)");
  EXPECT_EQ(
      r.out,
      "正在执行【LOGS】操作...\nPrint driver logs\nmeta: "
      R"({"count":1,"total":3,"position":0,"page":"0","size":"1","from":"0","tail":"","version":1})"
      "\n");
  EXPECT_EQ(r.err, "status 1\n");
  EXPECT_TRUE(LogHas("[E] write error on standard output: Broken pipe"));
}

// A full disk or a closed standard output loses what the run printed: that is a failure,
// and the log says why.
TEST_F(HostileE2E, FailedWritesFailTheRun) {
  MakeRun(R"("JobRunId":"jr-full","Name":"n","State":"Running")");
  auto full = Shell(R"("$SUBMIT" --list 5 > /dev/full; echo "status $?")");
  EXPECT_EQ(full.out, "status 1\n");
  EXPECT_TRUE(LogHas("[E] write error on standard output: No space left on device"));

  std::filesystem::remove(ws.work() / "log.log");
  auto closed = Shell(R"("$SUBMIT" --status jr-full >&-; echo "status $?")");
  EXPECT_EQ(closed.out, "status 1\n");
  // The log file never took the place of standard output.
  std::string log = e2e::ReadFile(ws.work() / "log.log");
  EXPECT_EQ(log.find("正在执行"), std::string::npos) << log;
  EXPECT_TRUE(LogHas("[E] write error on standard output: Bad file descriptor"));
}

// Text from the service cannot drive the user's terminal; a pipe gets it unchanged.
TEST_F(HostileE2E, ControlCharactersFromTheServiceAreVisibleOnATerminal) {
  MakeRun(R"("JobRunId":"jr-esc","Name":"n","State":"Running\u001b]0;owned\u0007\u001b[2J")");
  auto terminal = ws.SubmitOnTerminal({"--status", "jr-esc"});
  EXPECT_EQ(terminal.status, 0);
  EXPECT_NE(terminal.out.find("Status: 【Running\\x1b]0;owned\\x07\\x1b[2J】"), std::string::npos)
      << terminal.out;
  EXPECT_EQ(terminal.out.find("\x1b]0;"), std::string::npos);

  auto piped = ws.Submit({"--status", "jr-esc"});
  EXPECT_EQ(piped.out,
            "正在执行【STATUS】操作...\n"
            "Get JobRunId: 【jr-esc】 Status: 【Running\x1b]0;owned\x07\x1b[2J】\n");
}

// A service message of any size: cut like an undecodable answer, with secrets masked, in the
// red line and in every record that logs it.
TEST_F(HostileE2E, HugeMessageIsCutAndMasked) {
  // Set from the command line: one argument may hold 128 KiB.
  Service refusing(
      {"--fault", R"(GetRayJobRun=code:5001:{"Token":"s3cr3t"} )" + std::string(100'000, 'q')});
  ws.WriteStandardConnection(refusing.endpoint());
  auto r = ws.Submit({"--engine", "ray", "--detail", "jr-big"});
  EXPECT_EQ(r.status, 1);
  const std::string shown = R"({"Token":"******"} )" + std::string(64 * 1024 - 19, 'q') +
                            "... (34483 more bytes not shown)";
  EXPECT_EQ(r.out,
            "正在执行【DETAIL】操作...\nDetail JobRunId: 【jr-big】\n"
            "执行【DETAIL】失败，错误信息：" +
                shown + "\n");
  EXPECT_TRUE(LogHas("[E] result code: 5001, message: " + shown));
  EXPECT_TRUE(LogHas("[E] Failed to execute action: DETAIL, err: " + shown));
  bool result_logged = false;
  for (const auto& line : ws.Log()) {
    EXPECT_LT(line.size(), 70'000u) << line.substr(0, 80);
    EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line.substr(0, 80);
    if (line.starts_with("[I] result: &{5001 " + shown + " ")) result_logged = true;
  }
  EXPECT_TRUE(result_logged);
}

// Secrets under near spellings, in Spark settings and in the application's arguments stay
// off the console and out of the log; the request still carries them. A near spelling of a
// secret option is refused before the application, and its value is not echoed.
TEST_F(HostileE2E, SecretsUnderOtherNamesStayHidden) {
  auto slip = ws.Submit({"-token=NEARTOKEN", "--status", "jr-1"});
  EXPECT_EQ(slip.status, 1);
  EXPECT_TRUE(slip.out.starts_with("参数错误：unknown option -token (did you mean --token?)\n"))
      << slip.out;
  EXPECT_TRUE(service.Requests().empty());
  auto r = ws.Submit(e2e::ArgsThen(
      e2e::ResourceArgs(e2e::JobEngines()[0]),
      {"--name", "n", "--TOKEN=UPPERTOKEN", "--conf", "spark.hadoop.fs.s3a.secret.key=S3SECRET",
       "--conf=fs.s3a.access.key=S3AK", "app.py", "-token=NEARTOKEN", "--password", "hunter2",
       "--db-credential=CREDVALUE", "\u2014token=EMTOKEN"}));
  const std::string log = e2e::ReadFile(ws.work() / "log.log");
  for (std::string_view secret :
       {"NEARTOKEN", "UPPERTOKEN", "S3SECRET", "S3AK", "hunter2", "CREDVALUE", "EMTOKEN"}) {
    EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << "\n" << r.out;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << secret;
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(r.out.find("spark.hadoop.fs.s3a.secret.key=******"), std::string::npos) << r.out;
  EXPECT_TRUE(LogHas(
      "[I] args: [--driver-cores 1 --driver-memory 1g --executor-cores 1 --executor-memory 1g "
      "--num-executors 1 --name n --TOKEN=****** --conf "
      "spark.hadoop.fs.s3a.secret.key=****** --conf=fs.s3a.access.key=****** app.py "
      "-token=****** --password ****** --db-credential=****** \u2014token=******]"));
  // The service's journal masks by its own rules; what matters is that the values went out.
  std::string sent;
  for (const auto& line : service.Requests()) sent += e2e::BodyOf(line);
  EXPECT_NE(sent.find("hunter2"), std::string::npos);
  EXPECT_NE(sent.find("S3SECRET"), std::string::npos);
  EXPECT_NE(sent.find("NEARTOKEN"), std::string::npos);
}

// On a terminal a line break or a tab in a cell is shown escaped and the columns still line
// up; through a pipe the bytes are as the service sent them.
TEST_F(HostileE2E, CellsKeepToTheirRowOnATerminal) {
  MakeRun(R"("engine":"flink","JobRunId":"jr-nl","Name":"a\nnext\tx","State":"Running")");
  auto terminal = ws.SubmitOnTerminal({"--engine", "flink", "--list", "5"});
  EXPECT_EQ(terminal.status, 0);
  EXPECT_NE(terminal.out.find("a\\x0anext\\x09x"), std::string::npos) << terminal.out;
  EXPECT_EQ(terminal.out.find("next\tx"), std::string::npos) << terminal.out;
  auto detail = ws.SubmitOnTerminal({"--engine", "flink", "--detail", "jr-nl"});
  EXPECT_NE(detail.out.find("a\\x0anext\\x09x"), std::string::npos) << detail.out;
  // Through a pipe the tab writer's reading stands: the line break ends the row's line.
  auto piped = ws.Submit({"--engine", "flink", "--list", "5"});
  EXPECT_NE(piped.out.find("a\nnext"), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find("\\x0a"), std::string::npos) << piped.out;
}

// No part of a secret option's value reaches the console or the log, whatever it holds.
TEST_F(HostileE2E, SecretOptionValuesWithLineEndsStayHidden) {
  auto split = ws.Submit({"--engine", "sync", "--zo7-secret-key=PART1\nPART2"});
  auto unknown = ws.Submit({"--engine", "sync", "--zo7-secret-key=\nWHOLESECRET"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(unknown.out.starts_with("参数错误：Unknown option: --zo7-secret-key=******\n"))
      << unknown.out;
  std::string log = e2e::ReadFile(ws.work() / "log.log");
  for (std::string_view secret : {"PART1", "PART2", "WHOLESECRET"}) {
    EXPECT_EQ(split.out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(unknown.out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  EXPECT_TRUE(LogHas("[I] args: [--engine sync --zo7-secret-key=******]"));
}

// ---- saving the driver log, odd settings and limits ----

std::string HostileLines(const std::string& run, std::int64_t first, std::int64_t end) {
  std::string text;
  for (std::int64_t i = first; i < end; ++i)
    text += fmt::format("INFO driver {} line {:06}\n", run, i);
  return text;
}

// A page that is not the one asked for is asked for once more; served wrong again, the save
// ends incomplete and leaves no file.
TEST_F(HostileE2E, SavedLogTakesOnlyThePagesAskedFor) {
  MakeRun(R"("JobRunId":"jr-page","lines":30000)");
  struct Case {
    std::string fault;  // the previous-page fault, after the meta and the first page
    int status;
    std::string last_line;
  } cases[] = {
      {R"("mode":"previous-page","after":2,"count":1)", 0, ""},
      {R"("mode":"previous-page","after":2)", 1,
       "执行【LOGS】失败，错误信息：incomplete: 10000 of 30000 lines: the service answered line 0 "
       "for line 10000 (page 1, from 0)\n"},
  };
  for (const Case& c : cases) {
    service.Admin("POST", "/admin/fault/clear");
    service.Fault("GetSparkLog", c.fault);
    std::filesystem::remove(ws.work() / "page.log");
    auto r = ws.Submit({"--logs", "jr-page", "--save", "page.log"});
    EXPECT_EQ(r.status, c.status) << c.fault << "\n" << r.out.substr(r.out.size() - 300);
    EXPECT_FALSE(std::filesystem::exists(ws.work() / "page.log.part"));
    EXPECT_TRUE(
        LogHas("[E] the service answered line 0 for line 10000 (page 1, from 0); asking for "
               "the page again"));
    if (c.status == 0) {
      EXPECT_TRUE(e2e::ReadFile(ws.work() / "page.log") == HostileLines("jr-page", 0, 30000));
      continue;
    }
    EXPECT_TRUE(r.out.ends_with(c.last_line)) << r.out.substr(r.out.size() - 300);
    EXPECT_FALSE(std::filesystem::exists(ws.work() / "page.log"));
  }
}

// Someone's PATH.part is theirs: neither emptied nor removed.
TEST_F(HostileE2E, SaveLeavesAPartFileItDidNotMake) {
  MakeRun(R"("JobRunId":"jr-mine","lines":3)");
  e2e::WriteFile(ws.work() / "mine.log.part", "my own notes\n");
  auto r = ws.Submit({"--logs", "jr-mine", "--save", "mine.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "正在执行【LOGS】操作...\nPrint driver logs\n执行【LOGS】失败，错误信息：cannot write "
            "mine.log.part: it exists already (another save of mine.log?); remove it or save "
            "elsewhere\n");
  EXPECT_EQ(e2e::ReadFile(ws.work() / "mine.log.part"), "my own notes\n");
  EXPECT_FALSE(std::filesystem::exists(ws.work() / "mine.log"));
  EXPECT_TRUE(service.Requests().empty());
}

// A file-size limit fails the write that meets it: the log loses its records, a save fails
// with the reason; the client is never killed for it.
TEST_F(HostileE2E, FileSizeLimitFailsWritesNotTheClient) {
  MakeRun(R"("JobRunId":"jr-limit","Name":"n","State":"Running","lines":3)");
  auto status = Shell(R"(ulimit -f 0; "$SUBMIT" --status jr-limit; echo "status $?")");
  EXPECT_EQ(
      status.out,
      "正在执行【STATUS】操作...\nGet JobRunId: 【jr-limit】 Status: 【Running】\nstatus 0\n");
  auto save = Shell(R"(ulimit -f 0; "$SUBMIT" --logs jr-limit --save s.log; echo "status $?")");
  EXPECT_NE(save.out.find("执行【LOGS】失败，错误信息：cannot write s.log.part: File too large\n"
                          "status 1\n"),
            std::string::npos)
      << save.out;
  EXPECT_FALSE(std::filesystem::exists(ws.work() / "s.log.part"));
}

// On a terminal the save's progress line is cleared before anything else is written there:
// the tail, a meta line, the closing line.
TEST_F(HostileE2E, SaveProgressNeverGluesToTheNextLine) {
  MakeRun(R"("JobRunId":"jr-glue","lines":30000)");
  auto r = ws.SubmitOnTerminal({"--logs", "jr-glue", "--save", "glue.log"});
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
  ASSERT_NE(r.out.find("\r\x1b[Ksaved "), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_EQ(e2e::Capture(r.out, "(lines/s\\)[^\\r][^\\n]*)"), "<none>");
  EXPECT_NE(r.out.find("lines/s)\r\x1b[K"), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_EQ(e2e::ReadFile(ws.work() / "glue.log"), HostileLines("jr-glue", 0, 30000));
}

// Long names against a pattern with a long piece after its star: judged whole, exactly.
TEST_F(HostileE2E, LongNamesMeetALongPattern) {
  const std::string name(512 * 1024, 'a');
  for (int i = 0; i < 4; ++i) {
    MakeRun(fmt::format(R"("JobRunId":"jr-long{}","Name":"{}","State":"Running")", i, name));
  }
  MakeRun(fmt::format(R"("JobRunId":"jr-longb","Name":"{}b","State":"Running")", name));
  const std::string pattern = "*" + std::string(10'000, 'a') + "b";
  auto r = ws.Submit({"--list", "5", "--name-matches", pattern, "--output", "json"});
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
  EXPECT_EQ(e2e::JsonAt(r.out, "/Matched"), "1");
  EXPECT_EQ(e2e::JsonAt(r.out, "/JobRuns/0/jobRunId"), "jr-longb");
  EXPECT_TRUE(r.err.ends_with("\nmatched 1 of the 5 newest runs (the workspace has 5)\n"))
      << r.err.substr(r.err.size() - 300);
}

// Settings a run cannot use are refused with the reason, before anything is sent.
TEST_F(HostileE2E, OddSettingsAreRefused) {
  struct Case {
    std::string connection;
    std::string out;
  } cases[] = {
      {"[.]",
       "加载连接失败：error decoding default config file: a table header that starts with "
       "no key (line 1), which the TOML reader cannot take\n"},
      {"[[=",
       "加载连接失败：error decoding default config file: a table header that starts with "
       "no key (line 1), which the TOML reader cannot take\n"},
      {fmt::format("[Properties]\nAccessKeyId = \"{}\"\nAccessKeySecret = \"{}\"\nRegion = "
                   "\"{}\"\nWorkspaceId = \"ws-e2e\"\nEndpoint = \"http://127.0.0.1:\"\n",
                   e2e::kAccessKeyId, e2e::kAccessKeySecret, e2e::kRegion),
       "正在执行【STATUS】操作...\n执行【STATUS】失败，错误信息：parse "
       "\"http://127.0.0.1:\": empty port after \":\"\n"},
  };
  for (const Case& c : cases) {
    ws.WriteConnection(c.connection);
    auto r = ws.Submit({"--status", "jr-x"});
    EXPECT_EQ(r.status, 1) << c.connection;
    EXPECT_EQ(r.out, c.out) << c.connection;
    EXPECT_EQ((r.out + r.err + e2e::ReadFile(ws.work() / "log.log")).find(e2e::kAccessKeySecret),
              std::string::npos);
  }
}

// Any character may follow a line-ending backslash in a multi-line string: such a file runs
// as the same file without that key does.
TEST_F(HostileE2E, AnAccentAfterALineEndingBackslashLoads) {
  MakeRun(R"("JobRunId":"jr-accent","State":"Running")");
  auto plain = ws.Submit({"--status", "jr-accent"});
  const std::filesystem::path file = ws.conf() / "connection.properties";
  ws.WriteConnection(e2e::ReadFile(file) + "Note = \"\"\"\\\n\xc2\xa7\"\"\"\n");
  auto r = ws.Submit({"--status", "jr-accent"});
  EXPECT_EQ(plain.status, 0) << plain.out;
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, plain.out);
}

// The secrets of every engine's application (arguments, entrypoint, environment variables, a
// URL's password) stay off the console, out of the document and the dry run, and out of the
// log at its most detailed level; the service still gets them.
TEST_F(HostileE2E, ApplicationSecretsOfEveryEngineStayHidden) {
  const std::vector<std::string> flink = {
      "--engine",     "flink", "--name",        "wc", "--job-cores", "1", "--job-memory", "2g",
      "--task-cores", "1",     "--task-memory", "1g", "--num-tasks", "1"};
  const std::vector<std::string> ray = {"--engine",       "ray", "--name",          "train",
                                        "--head-cores",   "1",   "--head-memory",   "1g",
                                        "--worker-cores", "1",   "--worker-memory", "1g",
                                        "--num-workers",  "1"};
  struct Case {
    std::vector<std::string> base;
    std::vector<std::string> app;
    std::vector<std::string> secrets;
  };
  const Case cases[] = {
      {flink,
       {"--main-args", "--password,FLPW1,--api-token=FLTOK2,s3://AK:FLURL3@b/x.jar"},
       {"FLPW1", "FLTOK2", "FLURL3"}},
      {flink, {"--main-args=--password,FLPW4"}, {"FLPW4"}},
      {ray,
       {"--entrypoint-cmd", "python x.py --password RYPW1 --api-token=RYTOK2", "--runtime-env",
        R"({"env_vars":{"DB_PASSWORD":"RYENV3","HOME":"/h"}})"},
       {"RYPW1", "RYTOK2", "RYENV3"}},
      {ray, {"--entrypoint-cmd=python y.py --token-file x --password RYPW4"}, {"RYPW4"}},
      {e2e::JobEngines()[0].submission, {"--jars", "s3://AK:SPURL1@b/j.jar"}, {"SPURL1"}},
  };
  for (const Case& c : cases) {
    // Before the submission: for Spark, what follows the application file is the application's.
    std::vector<std::string> args = c.app;
    args.insert(args.end(), c.base.begin(), c.base.end());
    auto hidden = [&](const std::vector<std::string>& run) {
      std::filesystem::remove(ws.work() / "log.log");
      auto r = ws.Submit(run, {{"QZV_SPARK_SUBMIT_LOG_LEVEL", "0"}});
      EXPECT_EQ(r.status, 0) << c.secrets[0] << " " << r.out;
      const std::string log = e2e::ReadFile(ws.work() / "log.log");
      EXPECT_NE(log.find("args: ["), std::string::npos);
      for (const std::string& secret : c.secrets) {
        EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << "\n" << r.out;
        EXPECT_EQ(r.err.find(secret), std::string::npos) << secret << "\n" << r.err;
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
      }
      return r;
    };
    std::string run_id;
    for (const std::vector<std::string>& form : {std::vector<std::string>{},
                                                 {"--output", "json"},
                                                 {"--dry-run"},
                                                 {"--dry-run", "--output", "json"}}) {
      std::vector<std::string> run = form;
      run.insert(run.end(), args.begin(), args.end());
      auto r = hidden(run);
      if (form.size() == 2) run_id = e2e::JsonAt(r.out, "/JobRunId");
    }
    // The run as the service echoes it, in its details and their document.
    std::vector<std::string> detail = {"--detail", run_id};
    if (c.base.front() == "--engine")
      detail.insert(detail.begin(), c.base.begin(), c.base.begin() + 2);
    hidden(detail);
    detail.insert(detail.end(), {"--output", "json"});
    hidden(detail);
  }
  // Only the plain and the JSON runs were sent, each with the values as given (the journal
  // masks a URL's password by itself).
  std::string sent;
  for (const auto& line : service.Requests()) sent += line;
  std::size_t starts = 0;
  for (const std::string& action : service.Actions()) starts += action.starts_with("Start");
  EXPECT_EQ(starts, 10u);
  for (const Case& c : cases) {
    for (const std::string& secret : c.secrets) {
      if (secret.find("URL") == std::string::npos) {
        EXPECT_NE(sent.find(secret), std::string::npos) << secret;
      }
    }
  }
  EXPECT_NE(sent.find("s3://AK:******@b/j.jar"), std::string::npos);
}

}  // namespace
