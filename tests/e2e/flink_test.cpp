// Flink job runs end to end: cumulane-submit against cumulane-service. What Flink does as
// the other engines do is in engines_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"
#include "platform/bordered_table.h"

namespace {

using e2e::BodyOf;
using e2e::Capture;
using e2e::Fill;
using e2e::Service;
using e2e::Workspace;

class FlinkE2E : public ::testing::Test {
 protected:
  FlinkE2E() { ws.WriteStandardConnection(service.endpoint(), "flink"); }

  // A run with fixed attributes, so whole outputs can be compared.
  void FixedRun(const std::string& id, const std::string& state = "Running") {
    service.Admin("POST", "/admin/run",
                  e2e::Fill(e2e::JobEngines()[1].fixed_run, {{"ID", id}, {"STATE", state}}));
  }

  // Declared before the workspace, so it is constructed first and destroyed last.
  Service service;
  Workspace ws;
};

TEST_F(FlinkE2E, SubmitSendsTheDeploymentAndPrintsTheAcceptedRun) {
  ws.WriteStandardConnection(service.endpoint());  // Spark by default; the option picks Flink
  // The job memory is given as 2G but expected as 2g in the request, so the unit is lower-cased on
  // the way.
  auto r = ws.Submit({"--engine", "Flink", "--name", "wc", "--job-cores", "1", "--job-memory", "2G",
                      "--task-cores", "2", "--task-memory", "4g", "--num-tasks", "3", "--image",
                      "img:1", "--upgrade-mode", "stateless"});
  ASSERT_EQ(r.status, 0) << r.out;

  auto requests = service.Requests();
  // One submission makes exactly one request; the fatal check also guards the index below.
  ASSERT_EQ(requests.size(), 1u);
  // The body is compared as text, so key order matters. Parallelism and NumberOfTaskSlots are sent
  // as 0 although no option set them, and the secret shows only as asterisks.
  EXPECT_EQ(BodyOf(requests[0]),
            R"({"Action":"StartFlinkJobRun","Version":"2024-08-14","Region":"cn-e2e-1",)"
            R"("WorkspaceId":"ws-e2e","AccessKeyId":"AKIDE2E","AccessKeySecret":"******",)"
            R"("ReleaseVersion":"v1_19","SubmitData":{"Name":"wc","Image":"img:1",)"
            R"("UpgradeMode":"stateless","JobCores":1,"JobMemory":"2g","TaskCores":2,)"
            R"("TaskMemory":"4g","NumTasks":3,"Parallelism":0,"NumberOfTaskSlots":0}})");

  // These values differ from run to run, so they are taken from the output and put back into the
  // expected text. The comparison still proves that the same id appears everywhere it should. The
  // UI link is built from the endpoint and the id, not captured, so its form is checked too.
  const std::map<std::string, std::string> values{
      {"ID", Capture(r.out, "JobRunId: (jr-[0-9a-f]+)\n")},
      {"RID", Capture(r.out, R"re("RequestId":"([^"]*)")re")},
      {"TIME", Capture(r.out, R"re("SubmitTime":"([^"]*)")re")},
      {"UI", service.endpoint() + "/ui/" + Capture(r.out, "JobRunId: (jr-[0-9a-f]+)\n")},
  };
  // Used twice below, in the echoed response and in the submitted-parameters row, so both must
  // match it exactly.
  const std::string deployment =
      R"({"Name":"wc","Image":"img:1","UpgradeMode":"stateless","JobCores":1,"JobMemory":"2g",)"
      R"("TaskCores":2,"TaskMemory":"4g","NumTasks":3,"Parallelism":0,"NumberOfTaskSlots":0})";
  // Rendered here and not written out, because its cells hold an id and an address known only at
  // run time.
  std::string table = platform::RenderBorderedTable({"属性", "值"},
                                                    {{"作业ID", values.at("ID")},
                                                     {"作业名称", "wc"},
                                                     {"WorkSpace", "ws-e2e"},
                                                     {"WebUi地址", values.at("UI")}},
                                                    {.outer_borders = true, .wrap = true});
  // Only the named placeholders are replaced; other braces are literal, so "{{ID}" becomes an
  // opening brace followed by the id. In the result line an empty field shows as two adjoining
  // spaces: Code 0, an empty Message, then the request id.
  EXPECT_EQ(r.out, Fill("正在执行【SUBMIT】操作...\n"
                        R"(body:  {"Code":0,"Message":"","RequestId":"{RID}","Data":{)"
                        R"("JobRunId":"{ID}","WorkspaceId":"ws-e2e","Name":"wc",)"
                        R"("State":"Submitted","ErrorReason":"","SubmitTime":"{TIME}",)"
                        R"("EndTime":"","WebUI":"{UI}","ReleaseVersion":"v1_19",)"
                        R"("FlinkDeploymentData":)" +
                            deployment +
                            "}}\n"
                            "result:  &{0  {RID} {{ID} ws-e2e wc Submitted  {TIME}   0 {UI} "
                            "v1_19 {wc img:1 stateless 1 2g 2 4g 3 0 0 [] []   [] }}}\n"
                            "作业提交成功, JobRunId: {ID}\n" +
                            table + "  提交参数  |  " + deployment + "\n",
                        values));

  auto log = ws.Log();
  // The option selects the engine and is still logged as unknown, without failing the run: status
  // 0 was asserted above.
  EXPECT_NE(std::find(log.begin(), log.end(), "[E] Unknown option: --engine"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "[D] --engine Flink"), log.end());
}

// The steps depend on each other. The seeded run starts as Running, suspend moves it to Suspended
// and restart brings it back, so each status query reads the state left by the command before it.
TEST_F(FlinkE2E, SuspendAndRestartAKnownRunOnly) {
  FixedRun("jr-r");
  // The request id stays a placeholder because suspend and restart each get their own.
  const std::string ok_body =
      R"(body:  {"Code":0,"Message":"","RequestId":"{RID}","Data":{"JobRunId":"jr-r"}})"
      "\n";
  auto suspended = ws.Submit({"--suspend", "jr-r"});
  EXPECT_EQ(suspended.status, 0);
  EXPECT_EQ(suspended.out,
            Fill("正在执行【SUSPEND】操作...\n" + ok_body + "result: job suspend success.\n",
                 {{"RID", Capture(suspended.out, R"re("RequestId":"([^"]*)")re")}}));
  // This must come before the status query below, which would otherwise be the last request.
  // Unlike a submission, the body carries no access key.
  EXPECT_EQ(BodyOf(service.Requests().back()),
            R"({"Action":"SuspendFlinkJobRun","Version":"2024-08-14","Region":"cn-e2e-1",)"
            R"("WorkspaceId":"ws-e2e","JobRunId":"jr-r"})");
  // A separate run asks the service for the state, so the change is shown to have happened there
  // and not just been printed.
  EXPECT_NE(ws.Submit({"--status", "jr-r"}).out.find("Status: 【Suspended】"), std::string::npos);

  auto restarted = ws.Submit({"--restart", "jr-r"});
  EXPECT_EQ(restarted.status, 0);
  EXPECT_EQ(restarted.out,
            Fill("正在执行【RESTART】操作...\n" + ok_body + "result: job restart success.\n",
                 {{"RID", Capture(restarted.out, R"re("RequestId":"([^"]*)")re")}}));
  EXPECT_NE(ws.Submit({"--status", "jr-r"}).out.find("Status: 【Running】"), std::string::npos);

  // The service refuses an unknown run with a non-zero Code: its message is the error.
  auto refused = ws.Submit({"--suspend", "nope"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out,
            Fill("正在执行【SUSPEND】操作...\n"
                 R"(body:  {"Code":404,"Message":"job run not found: nope","RequestId":"{RID}",)"
                 R"("Data":{}})"
                 "\n执行【SUSPEND】失败，错误信息：job run not found: nope\n",
                 {{"RID", Capture(refused.out, R"re("RequestId":"([^"]*)")re")}}));
  auto log = ws.Log();
  // Without two records the subtraction below would wrap around, since the size is unsigned.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "[E] result code: 404, message: job run not found: nope");
  EXPECT_EQ(log.back(), "[E] Failed to execute action: SUSPEND, err: job run not found: nope");
}

// Arguments the scanner or the validator refuses: one red line, the help after a scan
// failure only, exit status 1, and nothing sent.
TEST_F(FlinkE2E, RefusedArguments) {
  const std::string help = e2e::EngineHelp("flink") + "\n";
  struct Case {
    std::vector<std::string> args;
    std::string error;
    bool help;
  } cases[] = {
      {{"--verbose", "1"}, "Unknown option: --verbose", true},
      {{"--job-core", "1"}, "unknown option --job-core (did you mean --job-cores?)", true},
      {{"--name", "a", "-help"}, "Unknown option: -help", true},
      {{"--list", "many"}, "Unknown option: many", true},
      {{"--job-cores", "two"}, "--job-cores, Invalid value for option: two, must int", true},
      {{"--num-tasks=1.5"}, "--num-tasks, Invalid value for option: 1.5, must int", true},
      {{"--conf", "a"}, "Invalid conf option: a", true},
      {{"--engine", "flink"}, "submit App Must Specify --job-cores", false},
      {{"--job-cores", "-1"}, "submit App --job-cores must be >= 0", false},
      {{"--job-cores", "1", "--job-memory", "2gb"},
       "submit App --job-memory must be in the format like 1g",
       false},
      {{"--job-cores", "1", "--job-memory", "2g", "--task-cores", "1", "--task-memory", "1g"},
       "submit App Must Specify --num-tasks",
       false},
  };
  for (const auto& c : cases) {
    auto r = ws.Submit(c.args);
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_EQ(r.out, "参数错误：" + c.error + "\n" + (c.help ? help : ""));
    EXPECT_EQ(ws.Log().back(), "[E] Failed to parse args: " + c.error);
  }
  EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
