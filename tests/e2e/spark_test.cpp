// Spark job runs end to end: cumulane-submit against cumulane-service.
#include <gtest/gtest.h>

#include "harness.h"
#include "platform/bordered_table.h"

namespace {

using e2e::Service;
using e2e::Workspace;

class SparkE2E : public ::testing::Test {
 protected:
  SparkE2E() { ws.WriteStandardConnection(service.endpoint()); }

  // A run with fixed attributes, so whole outputs can be compared.
  void FixedRun(const std::string& id, const std::string& state = "Running") {
    service.Admin("POST", "/admin/run",
                  R"({"JobRunId":")" + id + R"(","WorkspaceId":"ws-e2e","Name":"pi","State":")" +
                      state +
                      R"(","SubmitTime":"2026-12-15 08:00:00","StartTime":"2026-12-15 08:00:02",)"
                      R"("WebUI":"http://ui/)" +
                      id +
                      R"(","ReleaseVersion":"3.4.3","ResourceUsage":4,"GpuResourceUsage":0,)"
                      R"("SparkSubmitData":{"Name":"pi","SparkDriverCores":1}})");
  }

  Service service;
  Workspace ws;
};

const std::vector<std::string> kSubmitArgs{"--driver-cores",
                                           "1",
                                           "--driver-memory",
                                           "1g",
                                           "--executor-cores",
                                           "2",
                                           "--executor-memory",
                                           "2G",
                                           "--num-executors",
                                           "3",
                                           "--name",
                                           "pi",
                                           "--jars",
                                           "a.jar,,b.jar",
                                           "--token",
                                           "tok-secret",
                                           "app.py",
                                           "10"};

TEST_F(SparkE2E, SubmitPrintsTheAcceptedRun) {
  auto r = ws.Submit(kSubmitArgs);
  ASSERT_EQ(r.status, 0) << r.out;
  std::size_t at = r.out.find("JobRunId: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  std::string id = r.out.substr(at + 10, r.out.find('\n', at) - at - 10);
  std::string table =
      platform::RenderBorderedTable({"属性", "值"},
                                    {{"作业ID", id},
                                     {"作业名称", "pi"},
                                     {"WorkSpace", "ws-e2e"},
                                     {"WebUi地址", service.endpoint() + "/ui/" + id},
                                     {"资源状态", "Submitted"}},
                                    {.outer_borders = true, .wrap = true});
  std::string params =
      R"({"Name":"pi","SparkDriverCores":1,"SparkDriverMemory":"1g","SparkExecutorCores":2,)"
      R"("SparkExecutorMemory":"2G","SparkNumExecutors":3,"Class":"","AppResource":"app.py",)"
      R"("ExtraArgs":["10"],"Conf":null,"Jars":["a.jar","","b.jar"],"Files":null,"PyFiles":null,)"
      R"("Archives":null,"Packages":null,"CacheFile":null,"Image":"","ProxyUser":"",)"
      R"("Params":{"--token":"******"},"HighPriority":false})";
  EXPECT_EQ(r.out, "正在执行【SUBMIT】操作...\n作业提交成功, JobRunId: " + id + "\n" + table +
                       "  提交参数  |  " + params + "\n");

  auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find(R"(\"ReleaseVersion\":\"3.4.3\")"), std::string::npos) << requests[0];
  // The service got the token; its journal shows it masked, as the screen does.
  EXPECT_NE(requests[0].find(R"(\"--token\":\"******\")"), std::string::npos) << requests[0];
  EXPECT_EQ(requests[0].find("tok-secret"), std::string::npos) << requests[0];
  std::string log = e2e::ReadFile(ws.work() / "log.log");
  EXPECT_EQ(log.find("tok-secret"), std::string::npos);
  EXPECT_EQ(log.find(e2e::kAccessKeySecret), std::string::npos);
  EXPECT_NE(log.find("[I] operations.cpp"), std::string::npos);
  EXPECT_NE(log.find("start run request is: &{{ws-e2e} AKIDE2E ****** 3.4.3 {pi 1 1g 2 2G 3  "
                     "app.py [10] [] [a.jar  b.jar] [] [] [] [] []   map[--token:******] false}}"),
            std::string::npos)
      << log;
}

TEST_F(SparkE2E, StatusAndDetail) {
  FixedRun("jr-e2e-1");
  auto status = ws.Submit({"--status", "jr-e2e-1"});
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.out,
            "正在执行【STATUS】操作...\nGet JobRunId: 【jr-e2e-1】 Status: 【Running】\n");

  auto detail = ws.Submit({"--detail", "jr-e2e-1"});
  EXPECT_EQ(detail.status, 0);
  EXPECT_EQ(detail.out,
            "正在执行【DETAIL】操作...\n"
            "Detail JobRunId: 【jr-e2e-1】\n"
            " 属性            | 值                  \n"
            "-----------------+---------------------\n"
            " 作业ID          | jr-e2e-1            \n"
            " 作业名称        | pi                  \n"
            " WorkSpace       | ws-e2e              \n"
            " 状态            | Running             \n"
            " 提交时间        | 2026-12-15 08:00:00 \n"
            " 开始时间        | 2026-12-15 08:00:02 \n"
            " 结束时间        |                     \n"
            " WebUi地址       | http://ui/jr-e2e-1  \n"
            " 版本            | 3.4.3               \n"
            " CU最大资源占用  | 4                   \n"
            " GPU最大资源占用 | 0                   \n"
            "  提交参数  |  "
            R"({"Name":"pi","SparkDriverCores":1,"SparkDriverMemory":"","SparkExecutorCores":0,)"
            R"("SparkExecutorMemory":"","SparkNumExecutors":0,"Class":"","AppResource":"",)"
            R"("ExtraArgs":null,"Conf":null,"Jars":null,"Files":null,"PyFiles":null,)"
            R"("Archives":null,"Packages":null,"CacheFile":null,"Image":"","ProxyUser":"",)"
            R"("Params":null,"HighPriority":false})"
            "\n");
}

TEST_F(SparkE2E, UnknownRunFailsWithTheServiceMessage) {
  auto r = ws.Submit({"--detail", "nope"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "正在执行【DETAIL】操作...\nDetail JobRunId: 【nope】\n"
            "执行【DETAIL】失败，错误信息：job run not found: nope\n");
  auto log = ws.Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], "[E] result code: 404, message: job run not found: nope");
  EXPECT_EQ(log[log.size() - 2], "[E] Failed to get job run: job run not found: nope");
  EXPECT_EQ(log.back(), "[E] Failed to execute action: DETAIL, err: job run not found: nope");
}

TEST_F(SparkE2E, KillSeveralRunsInOneRequest) {
  FixedRun("jr-a");
  FixedRun("jr-b");
  auto r = ws.Submit({"--kill", "jr-a,jr-b"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "正在执行【KILL】操作...\nKill JobRunId: 【jr-a,jr-b】 Success\n");
  auto requests = service.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(
      requests.back().find(
          R"(\"JobRunIds\":[{\"JobRunId\":\"jr-a\",\"JobType\":\"spark\"},{\"JobRunId\":\"jr-b\",\"JobType\":\"spark\"}])"),
      std::string::npos)
      << requests.back();
  auto status = ws.Submit({"--status", "jr-b"});
  EXPECT_NE(status.out.find("Status: 【Cancelled】"), std::string::npos) << status.out;

  auto failed = ws.Submit({"--kill", "jr-a,,"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out,
            "正在执行【KILL】操作...\n执行【KILL】失败，错误信息：job run not found: \n");
  auto log = ws.Log();
  EXPECT_EQ(log[log.size() - 2],
            "[I] Kill JobRunId: 【jr-a,,】 Failed, Reason:【job run not found: 】");
}

TEST_F(SparkE2E, ListShowsTheTable) {
  FixedRun("jr-l1", "Succeeded");
  auto r = ws.Submit({"--list", "5"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "正在执行【LIST】操作...\n"
            "Total Application Num: 【1】, List : 【5】\n"
            "ID   |AppId    |AppName  |AppStatus |JobRunId |SubmitTime          |"
            "StartTime           |EndTime |ReleaseVersion |ResourceUsage  |GpuResourceUsage |\n"
            "---- |-----    |-------- |-------   |-------- |---------           |"
            "----------          |------  |-------------- |-------------- |--------------   |\n"
            "1    |spark-l1 |pi       |Succeeded |jr-l1    |2026-12-15 08:00:00 |"
            "2026-12-15 08:00:02 |        |3.4.3          |4              |0                |\n");
  auto requests = service.Requests();
  EXPECT_NE(requests.back().find(R"(\"MaxResults\":5)"), std::string::npos) << requests.back();
  ws.Submit({"--list", "0"});
  EXPECT_EQ(service.Requests().back().find("MaxResults"), std::string::npos);
}

TEST_F(SparkE2E, WorkspaceReport) {
  auto r = ws.Submit({"--detail-workspace"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("正在执行【DETAIL-WORKSPACE】操作...\nDetail Workspace: 【ws-e2e】\n"
                        "result:  &{0  ",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find(" spark ****** "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n WorkspaceID   | ws-e2e "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n History地址   | " + service.endpoint() +
                       "/ui/?workspace=ws-e2e&engine=spark \n"),
            std::string::npos)
      << r.out;
}

TEST_F(SparkE2E, VersionCheckPrintsTheAnswer) {
  ws.WriteAppVersion("  1.0 beta\n");
  auto r = ws.Submit({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("正在执行【VERSION】操作...\nClient Version: {\"Code\":0", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\"ClientVersion\":\"1.0\""), std::string::npos) << r.out;
  auto requests = service.Requests();
  EXPECT_NE(requests.back().find(R"("version":"1.0")"), std::string::npos) << requests.back();
}

// Every way the service can answer wrongly ends in one red line and exit status 1.
TEST_F(SparkE2E, ServiceFaults) {
  struct Case {
    std::string fault;
    std::string error;
  } cases[] = {
      {R"("mode":"code","code":5001,"message":"quota exceeded")", "quota exceeded"},
      {R"("mode":"html500")",
       "rsp body: <html><body><h1>500 Internal Server Error</h1></body></html>"},
      {R"("mode":"null")", "rsp body: null"},
  };
  FixedRun("jr-f");
  for (const auto& c : cases) {
    service.Admin("POST", "/admin/fault/clear");
    service.Fault("GetJobRun", c.fault);
    auto r = ws.Submit({"--status", "jr-f"});
    EXPECT_EQ(r.status, 1) << c.fault;
    EXPECT_EQ(r.out, "正在执行【STATUS】操作...\n执行【STATUS】失败，错误信息：" + c.error + "\n");
  }
  auto null_log = ws.Log();
  EXPECT_EQ(null_log[null_log.size() - 3],
            "[E] convert body: null,  error: the answer is null and holds no record");
  for (std::string mode : {"truncated", "wrongtype"}) {
    service.Admin("POST", "/admin/fault/clear");
    service.Fault("GetJobRun", R"("mode":")" + mode + "\"");
    auto r = ws.Submit({"--status", "jr-f"});
    EXPECT_EQ(r.status, 1) << mode;
    EXPECT_NE(r.out.find("执行【STATUS】失败，错误信息：rsp body: {"), std::string::npos) << r.out;
    auto log = ws.Log();
    EXPECT_EQ(log[log.size() - 3].rfind("[E] convert body: {", 0), 0u) << log[log.size() - 3];
  }
  service.Admin("POST", "/admin/fault/clear");
  service.Fault("GetJobRun", R"("mode":"close")");
  auto closed = ws.Submit({"--status", "jr-f"});
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.out.rfind("正在执行【STATUS】操作...\n执行【STATUS】失败，错误信息：Post \"" +
                                 service.endpoint() + "\": ",
                             0),
            0u)
      << closed.out;
}

TEST_F(SparkE2E, SecretsInUndecodableAnswersAreMasked) {
  service.Fault("DetailWorkspace", R"("mode":"secret-body")");
  auto r = ws.Submit({"--detail-workspace"});
  EXPECT_EQ(r.status, 1);
  std::string log = e2e::ReadFile(ws.work() / "log.log");
  for (const std::string& text : {r.out, log}) {
    EXPECT_NE(text.find("\"SparkPassword\":\"******\""), std::string::npos) << text;
    EXPECT_EQ(text.find(e2e::kAccessKeySecret), std::string::npos) << text;
  }
}

TEST_F(SparkE2E, SlowAnswerIsWaitedFor) {
  FixedRun("jr-s");
  service.Fault("GetJobRun", R"("mode":"delay","delay_ms":1500)");
  auto r = ws.Submit({"--status", "jr-s"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "正在执行【STATUS】操作...\nGet JobRunId: 【jr-s】 Status: 【Running】\n");
}

TEST_F(SparkE2E, BadSignatureIsRefused) {
  ws.WriteConnection(
      "[Properties]\nAccessKeyId = \"AKIDE2E\"\nAccessKeySecret = \"wrong\"\n"
      "Region = \"cn-e2e-1\"\nEndpoint = \"" +
      service.endpoint() + "\"\nWorkspaceId = \"ws-e2e\"\n");
  auto r = ws.Submit({"--list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("正在执行【LIST】操作...\n执行【LIST】失败，错误信息：signature", 0), 0u)
      << r.out;
}

TEST(SparkTransportE2E, RefusedConnectionAndUnknownHost) {
  for (std::string endpoint : {"http://127.0.0.1:1", "http://no-such-host.invalid"}) {
    Workspace ws;
    ws.WriteStandardConnection(endpoint);
    auto r = ws.Submit({"--status", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("正在执行【STATUS】操作...\n执行【STATUS】失败，错误信息：Post \"" +
                              endpoint + "\": ",
                          0),
              0u)
        << r.out;
  }
}

}  // namespace
