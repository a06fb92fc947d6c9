// The client's texts in English with CUMULANE_LANG=en, end to end: no CJK character on
// standard output or standard error for any engine's commands, their failures and refusals;
// the same requests and exit statuses as in Chinese; and without the variable (whatever the
// machine's locale says) the Chinese bytes unchanged.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::RunResult;
using e2e::Service;
using e2e::Workspace;

// The first CJK character (ideograph, CJK punctuation, full-width form) of UTF-8 text with
// a little of what surrounds it, or "" when there is none.
std::string EnglishFirstCjk(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead >> 4 != 14 || i + 2 >= text.size()) continue;  // CJK is three bytes long
    char32_t c = ((lead & 0x0fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3fu) << 6) |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3fu);
    if ((c >= 0x3000 && c <= 0x303f) || (c >= 0x4e00 && c <= 0x9fff) ||
        (c >= 0xff00 && c <= 0xffef)) {
      std::size_t from = i < 30 ? 0 : i - 30;
      return text.substr(from, i + 33 - from);
    }
  }
  return "";
}

// One command against a fresh local service: what the service holds first, the engine of the
// connection, and the command line.
struct EnglishCase {
  std::string name;
  std::string engine;  // the connection's engine value; "" for Spark
  std::vector<std::pair<std::string, std::string>> admin = {};  // switch path and body
  std::string fault_action = {};
  std::string fault = {};
  std::vector<std::string> args = {};
  bool settings = true;  // false: no connection file at all
};

void PrintTo(const EnglishCase& c, std::ostream* os) { *os << c.name; }

const std::string kEnglishSparkRun =
    e2e::Fill(e2e::JobEngines()[0].fixed_run, {{"ID", "jr-e"}, {"STATE", "Running"}});
const std::string kEnglishFailedRun =
    R"({"JobRunId":"jr-w","WorkspaceId":"ws-e2e","Name":"pi","State":"Failed",)"
    R"("ErrorReason":"disk full","EndTime":"2026-12-15 09:00:00"})";
const std::string kEnglishFlinkRun =
    R"({"engine":"flink","JobRunId":"jr-e","WorkspaceId":"ws-e2e","Name":"wc","State":"Running",)"
    R"("SubmitTime":"2026-12-15 08:00:00","WebUI":"http://ui/jr-e","FlinkLog":"http://ui/jr-e#log","ReleaseVersion":"v1_19",)"
    R"("ResourceUsage":3,"FlinkDeploymentData":{"Name":"wc","JobCores":1}})";
const std::string kEnglishRayRun =
    R"({"engine":"ray","JobRunId":"jr-e","WorkspaceId":"ws-e2e","Name":"train","State":"Running",)"
    R"("WebUI":"http://ui/jr-e","RayLog":"http://ui/jr-e/log","ReleaseVersion":"2.30.0",)"
    R"("ResourceUsage":6,"GpuResourceUsage":2,"RaySubmitData":{"Name":"train"}})";
const std::string kEnglishVolume =
    R"({"WorkspaceId":"ws-e2e","JuiceFsId":"jfs-e","Name":"shared","PathPattern":"/s",)"
    R"("StorageSize":"1Ti"})";
const std::string kEnglishSyncJob =
    R"({"WorkspaceId":"ws-e2e","JobId":"sync-e","JuiceFsName":"shared","JuiceFsPath":"/s",)"
    R"("Zo7Url":"b.h/s","Status":"Running"})";

const std::vector<EnglishCase>& EnglishCases() {
  const auto& engines = e2e::JobEngines();
  static const std::vector<EnglishCase> kCases = {
      {"spark_submit", "", {}, "", "", engines[0].submission},
      {"spark_status", "", {{"/admin/run", kEnglishSparkRun}}, "", "", {"--status", "jr-e"}},
      {"spark_detail", "", {{"/admin/run", kEnglishSparkRun}}, "", "", {"--detail", "jr-e"}},
      {"spark_kill", "", {{"/admin/run", kEnglishSparkRun}}, "", "", {"--kill", "jr-e"}},
      {"spark_kill_refused", "", {}, "", "", {"--kill", "nope"}},
      {"spark_list", "", {{"/admin/run", kEnglishSparkRun}}, "", "", {"--list"}},
      {"spark_status_json",
       "",
       {{"/admin/run", kEnglishSparkRun}},
       "",
       "",
       {"--status", "jr-e", "--output", "json"}},
      {"spark_wait_failed",
       "",
       {{"/admin/run", kEnglishFailedRun}},
       "",
       "",
       {"--status", "jr-w", "--wait"}},
      {"spark_workspace", "", {}, "", "", {"--detail-workspace"}},
      {"spark_logs",
       "",
       {{"/admin/run", R"({"JobRunId":"jr-log","WorkspaceId":"ws-e2e","lines":3})"}},
       "",
       "",
       {"--logs", "jr-log"}},
      {"refused_command_line", "", {}, "", "", {"--status"}},
      {"failed_request",
       "",
       {{"/admin/run", kEnglishSparkRun}},
       "GetJobRun",
       R"("mode":"code","code":404,"message":"no such run")",
       {"--status", "jr-e"}},
      {"no_settings", "", {}, "", "", {"--status", "jr-e"}, false},
      {"flink_submit", "flink", {}, "", "", engines[1].submission},
      {"flink_detail", "flink", {{"/admin/run", kEnglishFlinkRun}}, "", "", {"--detail", "jr-e"}},
      {"ray_submit", "ray", {}, "", "", engines[2].submission},
      {"ray_detail", "ray", {{"/admin/run", kEnglishRayRun}}, "", "", {"--detail", "jr-e"}},
      {"ray_list", "ray", {{"/admin/run", kEnglishRayRun}}, "", "", {"--list"}},
      {"velk_list",
       "",
       {{"/admin/volume", kEnglishVolume}},
       "",
       "",
       {"--engine", "velk", "--list"}},
      {"sync_list",
       "",
       {{"/admin/sync-job", kEnglishSyncJob}},
       "",
       "",
       {"--engine", "sync", "--list"}},
      {"workspace_flink", "flink", {}, "", "", {"--detail-workspace"}},
  };
  return kCases;
}

// What one run of the command showed and sent, with what the service makes up anew each
// time (run and request ids, times, its port, the test's folder) masked, so two runs can be
// compared byte for byte.
struct EnglishSeen {
  RunResult run;
  std::vector<std::string> bodies;
};

std::string EnglishMasked(const std::string& text) {
  std::string masked = e2e::ReplaceMatches(text, "jr-[0-9a-f]{8,}", "jr-ID");
  masked = e2e::ReplaceMatches(
      masked, "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}", "UUID");
  masked = e2e::ReplaceMatches(masked, "127\\.0\\.0\\.1:[0-9]+", "HOST");
  masked = e2e::ReplaceMatches(masked, "cumulane-e2e-[A-Za-z0-9]{6}", "TMP");
  return e2e::ReplaceMatches(masked, "[0-9]{4}[-/][0-9]{2}[-/][0-9]{2}[ T][0-9:.]{8,}[^ \"\\]】]*",
                             "TIME");
}

EnglishSeen EnglishRun(const EnglishCase& c, const std::map<std::string, std::string>& env) {
  Service service;
  Workspace ws;
  if (c.settings) ws.WriteStandardConnection(service.endpoint(), c.engine);
  for (const auto& [path, body] : c.admin) service.Admin("POST", path, body);
  if (!c.fault_action.empty()) service.Fault(c.fault_action, c.fault);
  EnglishSeen seen;
  seen.run = ws.Submit(c.args, env);
  seen.run.out = EnglishMasked(seen.run.out);
  seen.run.err = EnglishMasked(seen.run.err);
  for (const std::string& body : service.Bodies()) seen.bodies.push_back(EnglishMasked(body));
  return seen;
}

class EnglishE2E : public ::testing::TestWithParam<EnglishCase> {};

// In English no CJK character reaches either stream, and nothing but the texts changes: the
// same exit status, the same requests, the same JSON document.
TEST_P(EnglishE2E, EnglishShowsNoCjkAndChangesNothingElse) {
  const EnglishCase& c = GetParam();
  const EnglishSeen chinese = EnglishRun(c, {});
  const EnglishSeen english = EnglishRun(c, {{"CUMULANE_LANG", "en"}});
  ASSERT_NE(EnglishFirstCjk(chinese.run.out + chinese.run.err), "")
      << "a command that shows no Chinese text proves nothing:\n"
      << chinese.run.out;
  EXPECT_EQ(EnglishFirstCjk(english.run.out), "") << english.run.out;
  EXPECT_EQ(EnglishFirstCjk(english.run.err), "") << english.run.err;
  EXPECT_EQ(english.run.status, chinese.run.status) << english.run.out;
  EXPECT_EQ(english.bodies, chinese.bodies);
  if (c.name.ends_with("_json")) {
    EXPECT_EQ(english.run.out, chinese.run.out);
  }
}

// Without CUMULANE_LANG=en the Chinese bytes stay, whatever the locale or the variable's other
// values say.
TEST_P(EnglishE2E, OtherwiseTheChineseBytesStay) {
  const EnglishCase& c = GetParam();
  const EnglishSeen chinese = EnglishRun(c, {});
  const std::map<std::string, std::string> settings[] = {
      {{"LANG", "en_US.UTF-8"},
       {"LC_ALL", "en_US.UTF-8"},
       {"LC_MESSAGES", "en_US.UTF-8"},
       {"LANGUAGE", "en"}},
      {{"CUMULANE_LANG", "zh"}},
      {{"CUMULANE_LANG", "EN"}, {"LANG", "en_US.UTF-8"}},
  };
  for (const auto& env : settings) {
    const EnglishSeen other = EnglishRun(c, env);
    SCOPED_TRACE(env.begin()->first + "=" + env.begin()->second);
    EXPECT_EQ(other.run.out, chinese.run.out);
    EXPECT_EQ(other.run.err, chinese.run.err);
    EXPECT_EQ(other.run.status, chinese.run.status);
    EXPECT_EQ(other.bodies, chinese.bodies);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, EnglishE2E, ::testing::ValuesIn(EnglishCases()),
                         [](const ::testing::TestParamInfo<EnglishCase>& info) {
                           return info.param.name;
                         });

// The English a user reads, whole, for the lines and tables every engine shares; the
// Chinese of the same commands is held by the engines' own tests.
TEST(EnglishTextE2E, LinesAndTablesInEnglish) {
  struct Case {
    std::string name;
    std::string engine;
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {"status",
       "",
       {"--status", "jr-e"},
       "Running [STATUS]...\nGet JobRunId: [jr-e] Status: [Running]\n",
       0},
      {"detail",
       "",
       {"--detail", "jr-e"},
       "Running [DETAIL]...\n"
       "Detail JobRunId: [jr-e]\n"
       " Attribute     | Value               \n"
       "---------------+---------------------\n"
       " Job ID        | jr-e                \n"
       " Job name      | pi                  \n"
       " WorkSpace     | ws-e2e              \n"
       " State         | Running             \n"
       " Submitted     | 2026-12-15 08:00:00 \n"
       " Started       | 2026-12-15 08:00:02 \n"
       " Ended         |                     \n"
       " WebUI address | http://ui/jr-e      \n"
       " Release       | 3.4.3               \n"
       " Peak CU use   | 4                   \n"
       " Peak GPU use  | 0                   \n"
       "  Submitted parameters  |  "
       "{\"Name\":\"pi\",\"SparkDriverCores\":1,\"SparkDriverMemory\":\"\","
       "\"SparkExecutorCores\":0,\"SparkExecutorMemory\":\"\",\"SparkNumExecutors\":0,\"Class\":"
       "\"\","
       "\"AppResource\":\"\",\"ExtraArgs\":null,\"Conf\":null,\"Jars\":null,\"Files\":null,"
       "\"PyFiles\":null,"
       "\"Archives\":null,\"Packages\":null,\"CacheFile\":null,\"Image\":\"\",\"ProxyUser\":\"\","
       "\"Params\":null,\"HighPriority\":false}\n",
       0},
      {"flink log address",
       "flink",
       {"--detail", "jr-e"},
       "Running [DETAIL]...\n"
       "Detail JobRunId: [jr-e]\n"
       " Attribute        | Value               \n"
       "------------------+---------------------\n"
       " Job ID           | jr-e                \n"
       " Job name         | wc                  \n"
       " WorkSpace        | ws-e2e              \n"
       " State            | Running             \n"
       " Submitted        | 2026-12-15 08:00:00 \n"
       " Started          |                     \n"
       " Ended            |                     \n"
       " WebUI address    | http://ui/jr-e      \n"
       " FlinkLog address | http://ui/jr-e#log  \n"
       " Release          | v1_19               \n"
       " Peak CU use      | 3                   \n"
       "  Submitted parameters  |  "
       "{\"Name\":\"wc\",\"Image\":\"\",\"UpgradeMode\":\"\",\"JobCores\":1,"
       "\"JobMemory\":\"\",\"TaskCores\":0,\"TaskMemory\":\"\",\"NumTasks\":0,\"Parallelism\":0,"
       "\"NumberOfTaskSlots\":0}\n",
       0},
      {"kill", "", {"--kill", "jr-e"}, "Running [KILL]...\nKill JobRunId: [jr-e] Success\n", 0},
      {"failed request",
       "",
       {"--kill", "nope"},
       "Running [KILL]...\nAction [KILL] failed, error: job run not found: nope\n",
       1},
      {"refused",
       "",
       {"--status"},
       "Invalid arguments: submit App Must Specify --driver-cores\n",
       1},
  };
  for (const auto& c : cases) {
    Service service;
    Workspace ws;
    ws.WriteStandardConnection(service.endpoint(), c.engine);
    service.Admin("POST", "/admin/run", c.engine == "flink" ? kEnglishFlinkRun : kEnglishSparkRun);
    RunResult r = ws.Submit(c.args, {{"CUMULANE_LANG", "en"}});
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.out;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

}  // namespace
