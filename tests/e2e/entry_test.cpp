// The entry's failure rows and help requests, which need no service.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"

namespace {

using e2e::Usage;
using e2e::Workspace;

TEST(EntryE2E, HelpRequests) {
  Workspace ws;
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {{{}, 1}, {{"-h"}, 0}, {{"-help"}, 0}};
  for (const auto& c : cases) {
    auto r = ws.Submit(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, Usage());
  }
  // The long help: the version line, the usage text as it is, then the rest, with no settings.
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
                                        {"--engine", "flink", "--help"},
                                        {"--engine=ray", "--help"}}) {
    auto r = ws.Submit(args);
    EXPECT_EQ(r.status, 0);
    const std::size_t first = r.out.find('\n');
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(r.out.substr(0, first), "cumulane-submit " CUMULANE_VERSION);
    EXPECT_EQ(r.out.substr(first + 1, Usage().size()), Usage());
    EXPECT_NE(r.out.find("\n--kill-matching\n"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with(": man cumulane-submit\n"));
  }
  EXPECT_FALSE(std::filesystem::exists(ws.work() / "log.log"));
}

// A help flag counts as a help request only when it stands alone. With a second argument the
// program goes on to load its settings, and here fails on the absent connection file.
TEST(EntryE2E, HelpWithMoreArgumentsLoadsSettings) {
  Workspace ws;  // no connection file
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-h", "x"}, std::vector<std::string>{"--help", "x"}}) {
    auto r = ws.Submit(args);
    EXPECT_EQ(r.status, 1);
    std::string path = (ws.conf() / "connection.properties").string();
    EXPECT_EQ(r.out, "加载连接失败：open " + path + ": no such file or directory\n");
  }
  // Both runs have written by now, yet the first record still shows the -h run, so the log is
  // appended to, not truncated.
  auto log = ws.Log();
  std::string path = (ws.conf() / "connection.properties").string();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "[I] args: [-h x]");
  EXPECT_EQ(log[1], "[I] SPARK_CONF_DIR is set to " + ws.conf().string());
  EXPECT_EQ(log[2],
            "[E] Failed to open default config file: open " + path + ": no such file or directory");
  // Prefix and cause are joined without a separator, so "connectionopen" is the exact text
  // expected.
  EXPECT_EQ(log[3], "[E] Failed to load connectionopen " + path + ": no such file or directory");
}

TEST(EntryE2E, BadConnectionFiles) {
  struct Case {
    std::string toml;
    // Only the start is compared, which leaves the decoder's own wording after it free to vary.
    std::string out_prefix;
  } cases[] = {
      {"[Properties]\nAccessKeyId=abc\n", "加载连接失败：error decoding default config file: "},
      {"",
       "加载连接失败：error decoding default config file: the connection file has no "
       "[Properties] table"},
      {"[Properties]\nRegion = 1\n",
       "加载连接失败：error decoding default config file: Region "
       "must be a string, not a integer (line 2, column 10)"},
      {std::string(2 << 20, 'x'), "加载连接失败：error decoding default config file: read "},
  };
  for (const auto& c : cases) {
    Workspace ws;
    ws.WriteConnection(c.toml);
    auto r = ws.Submit({"--list"});
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can match only at position 0, so this is a starts-with
    // test.
    EXPECT_EQ(r.out.rfind(c.out_prefix, 0), 0u) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
  }
  Workspace dir;
  // A directory takes the place of the file, so the path exists but cannot be read as one.
  std::filesystem::create_directories(dir.conf() / "connection.properties");
  auto r = dir.Submit({"--list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("is a directory"), std::string::npos) << r.out;
}

TEST(EntryE2E, BadAppVersion) {
  Workspace ws;
  ws.WriteStandardConnection("http://127.0.0.1:1");
  // A file of nothing but whitespace counts as empty and is reported as EOF. The connection file
  // has to be valid, or loading would stop before this one.
  ws.WriteAppVersion("  \n\t");
  auto r = ws.Submit({"--list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "加载连接失败：EOF\n");
  EXPECT_EQ(ws.Log().back(), "[E] Failed to load connectionEOF");
  // Removing the file separates a missing version from a blank one: the prefix stays, the cause
  // changes.
  std::filesystem::remove(ws.conf() / "appversion");
  r = ws.Submit({"--list"});
  EXPECT_EQ(r.out, "加载连接失败：open " + (ws.conf() / "appversion").string() +
                       ": no such file or directory\n");
}

TEST(EntryE2E, ValidationFailure) {
  Workspace ws;
  ws.WriteStandardConnection("http://127.0.0.1:1");
  // The settings load this time, so the message carries the argument prefix instead of the
  // connection one.
  auto r = ws.Submit({"--name", "n", "app.py"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "参数错误：submit App Must Specify --driver-cores\n");
  EXPECT_EQ(ws.Log().back(), "[E] Failed to parse args: submit App Must Specify --driver-cores");
}

TEST(EntryE2E, ArgsLineMasksSecrets) {
  Workspace ws;
  ws.WriteStandardConnection("http://127.0.0.1:1");
  auto r = ws.Submit(
      {"--token", "tok-value", "--zo7-secret-key=zsk-value", "--token=", "--driver-cores", "x"});
  EXPECT_EQ(r.status, 1);
  auto log = ws.Log();
  ASSERT_FALSE(log.empty());
  // A secret is masked both as a separate argument and after an equals sign. The empty --token=
  // stays as it is and does not cause the following --driver-cores to be masked.
  EXPECT_EQ(log[0], "[I] args: [--token ****** --zo7-secret-key=****** --token= --driver-cores x]");
  std::string whole = e2e::ReadFile(ws.work() / "log.log");
  EXPECT_EQ(whole.find("tok-value"), std::string::npos);
  EXPECT_EQ(whole.find("zsk-value"), std::string::npos);
  EXPECT_EQ(whole.find(e2e::kAccessKeySecret), std::string::npos);
  // This record must be present with its secret masked, which shows that the client was logged and
  // that the absence checks above had something to search.
  EXPECT_NE(
      whole.find("(utils::NewClient): client: &{AKIDE2E ****** cn-e2e-1 http://127.0.0.1:1 map["),
      std::string::npos);
}

TEST(EntryE2E, LogLevelFromEnvironment) {
  struct Case {
    std::string level;
    bool expect_records;
  } cases[] = {{"6", false}, {"abc", true}, {"", true}, {"5", true}};
  for (const auto& c : cases) {
    Workspace ws;
    ws.WriteStandardConnection("http://127.0.0.1:1");
    auto r = ws.Submit({"app.py"}, {{"QZV_SPARK_SUBMIT_LOG_LEVEL", c.level}});
    EXPECT_EQ(r.status, 1);
    auto log = ws.Log();
    EXPECT_EQ(!log.empty(), c.expect_records) << c.level;
    // Level 6 silences the log, 5 leaves only error records, and an empty or non-numeric value
    // still logs.
    if (c.level == "5") {
      for (const auto& line : log) EXPECT_EQ(line.rfind("[E] ", 0), 0u) << line;
    }
  }
}

TEST(EntryE2E, EngineChoice) {
  // "Ray" from the file names Ray in any letter case: Ray's parser reads the line, and refuses
  // the Spark application it was given.
  Workspace ws;
  ws.WriteStandardConnection("http://127.0.0.1:1", "Ray");
  auto r = ws.Submit({"app.py"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "参数错误：Unknown option: app.py\n" + e2e::EngineHelp("ray") + "\n");
}

// Colour needs a terminal, a TERM other than dumb and no NO_COLOR; that variable counts even when
// empty. The terminal turns each newline into \r\n, which is why these outputs end differently
// from piped ones.
TEST(EntryE2E, ColourOnlyOnATerminal) {
  Workspace ws;
  ws.WriteStandardConnection("http://127.0.0.1:1");
  const std::string line = "参数错误：submit App Must Specify --driver-cores";
  struct Case {
    std::map<std::string, std::string> env;
    std::string out;
  } cases[] = {
      {{{"TERM", "xterm"}}, "\x1b[31m" + line + "\x1b[0m\r\n"},
      {{{"TERM", "xterm"}, {"NO_COLOR", ""}}, line + "\r\n"},
      {{{"TERM", "dumb"}}, line + "\r\n"},
  };
  for (const auto& c : cases) {
    auto r = ws.SubmitOnTerminal({"app.py"}, c.env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
  }
  // TERM is xterm again, so the missing terminal is the only thing that turns colour off.
  EXPECT_EQ(ws.Submit({"app.py"}, {{"TERM", "xterm"}}).out, line + "\n");  // a pipe
}

TEST(EntryE2E, LogFileIsPrivate) {
  Workspace ws;
  ws.WriteStandardConnection("http://127.0.0.1:1");
  ws.Submit({"app.py"});
  auto perms = std::filesystem::status(ws.work() / "log.log").permissions();
  // The mask keeps just the group and other bits. Mode 0644 would leave 0044 and fail, while 0600
  // leaves nothing.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

}  // namespace
