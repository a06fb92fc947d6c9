#include "app/dispatch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/engine_table.h"
#include "flink/flink_client.h"
#include "logging/log.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Console output and log records of one dispatch, and every request it tried to send.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable string, and pattern holds the real
    // directory name only after the call.
    std::string pattern = (fs::temp_directory_path() / "dispatch-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;

    utils::CumulaneConnection connection{"AK", "SK", "r1", "http://h:1", "w", "", "flink"};
    client.Base.Connection = std::make_shared<utils::CumulaneConnection>(connection);
    client.Base.Client = *utils::NewClient(connection);
    // The refusal is a successful transport result with Code 7 in its body, so the failure has to
    // be found by reading the answer.
    client.Base.Client->Send = [this](const utils::HttpRequest& request) {
      sent.push_back(request.body);
      return platform::Result<std::string>(
          R"({"Code":7,"Message":"refused","RequestId":"r","Data":{}})");
    };
    client.InitSubmit();
    // Only the dispatch's own records and output are of interest.
    logging::Params params;
    params.Path = (dir_ / "log.log").string();
    params.DisableStdOut = true;
    params.DisableUdpLog = true;
    ASSERT_TRUE(logging::Init(params));
  }
  void TearDown() override {
    logging::Params quiet;
    quiet.DisableStdOut = true;
    quiet.DisableUdpLog = true;
    quiet.Level = logging::kFatal + 1;
    (void)logging::Init(quiet);
    // Logging is set up anew without the file before the directory that holds the file goes.
    fs::remove_all(dir_);
  }

  // The message parts of the log records.
  std::vector<std::string> Log() const {
    std::ifstream in(dir_ / "log.log");
    std::vector<std::string> messages;
    for (std::string line; std::getline(in, line);) {
      // Both offsets point at the marker's first character: level + 1 skips the space and takes
      // "[E] ", text + 3 skips "): ". Lines without both markers are dropped.
      std::size_t level = line.find(" [");
      std::size_t text = line.find("): ");
      if (level == std::string::npos || text == std::string::npos) continue;
      messages.push_back(line.substr(level + 1, 4) + line.substr(text + 3));
    }
    return messages;
  }

  fs::path dir_;
  test_support::CapturedConsole console;
  std::vector<std::string> sent;
  flink::CumulaneFlinkClient client;
};

TEST_F(DispatchTest, SparkOnlyActionsFailOnAFlinkClientWithoutARequest) {
  for (std::string word : {"LOGS", "VERSION"}) {
    console.out.clear();
    client.Submit->Action = word;
    EXPECT_EQ(app::PerformAction(client), 1) << word;
    EXPECT_EQ(console.out, "转换为CumulaneSparkClient失败\n") << word;
    EXPECT_TRUE(sent.empty()) << word;
  }
  // The log file is not cleared between the words as the console is, so it holds one record for
  // each.
  EXPECT_EQ(Log(), (std::vector<std::string>{"[E] Failed to convert to CumulaneSparkClient",
                                             "[E] Failed to convert to CumulaneSparkClient"}));
}

TEST_F(DispatchTest, UnknownWordAndFailedAction) {
  // Action words are case-sensitive: "LOGS" is known, "logs" is not.
  client.Submit->Action = "logs";
  EXPECT_EQ(app::PerformAction(client), 1);
  EXPECT_EQ(console.out, "无效的操作【logs】\n");
  EXPECT_TRUE(sent.empty());

  console.out.clear();
  client.Submit->Action = "RESTART";
  client.Submit->TargetJrId = "j1";
  EXPECT_EQ(app::PerformAction(client), 1);
  EXPECT_EQ(console.out,
            "body:  {\"Code\":7,\"Message\":\"refused\",\"RequestId\":\"r\",\"Data\":{}}\n"
            "执行【RESTART】失败，错误信息：refused\n");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(
      sent[0],
      R"({"Action":"RestartFlinkJobRun","Version":"2024-08-14","Region":"r1","WorkspaceId":"w","JobRunId":"j1"})");
  auto log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "[E] Invalid action: logs");
  EXPECT_EQ(log[1], "[E] result code: 7, message: refused");
  EXPECT_EQ(log[2], "[E] Failed to execute action: RESTART, err: refused");
}

// The console's text as a pattern that matches only itself.
std::string dispatchLiteral(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// A signal that comes while the submission is under way is taken, not the end of the program:
// before an answer, the outcome is unknown; after one, the run named goes on. Each case runs
// in a child of its own, which the signal's note outlives.
TEST_F(DispatchTest, SignalDuringTheSubmission) {
  struct Case {
    int signal;
    bool answered;
    int status;
    std::string tail;
  };
  const Case kCases[] = {
      {SIGTERM, false, 143,
       "执行【SUBMIT】失败，错误信息：stopped on SIGTERM while the submission was in flight\n"
       "the service may have accepted this submission: look with --list before submitting "
       "again\n"},
      {SIGINT, true, 130,
       "Stopped on SIGINT after JobRunId: 【fjr-1】 was submitted; the run goes on (see "
       "cumulane-submit --status fjr-1)\n"},
  };
  for (const Case& c : kCases) {
    client.Base.Client->Send = [&c](const utils::HttpRequest&) -> platform::Result<std::string> {
      ::raise(c.signal);
      if (c.answered) return R"({"Code":0,"Data":{"JobRunId":"fjr-1","State":"Submitted"}})";
      platform::Error dropped("connection dropped", platform::ErrorKind::kTransient);
      dropped.SentWithoutAnswer();
      return std::unexpected(dropped);
    };
    EXPECT_EXIT(
        {
          const int status = app::PerformAction(client);
          (void)platform::console::WriteAll(STDERR_FILENO, console.out);
          std::_Exit(status);
        },
        ::testing::ExitedWithCode(c.status), dispatchLiteral(c.tail) + "$");
  }
}

}  // namespace
