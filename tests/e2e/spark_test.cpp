// Spark job runs end to end: cumulane-submit against cumulane-service. What Spark does as
// the other engines do is in engines_test.cpp.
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
                  e2e::Fill(e2e::JobEngines()[0].fixed_run, {{"ID", id}, {"STATE", state}}));
  }

  Service service;
  Workspace ws;
};

// The values probe the parsing: the empty entry between the two commas, memory units in both
// cases, and a token that has to be masked. What follows app.py is an argument of the application.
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
  // "JobRunId: " is 10 characters long, so the id starts at at + 10 and runs to the end of the
  // line. It differs from run to run and is needed for the expected table.
  std::string id = r.out.substr(at + 10, r.out.find('\n', at) - at - 10);
  // The column widths depend on the id and the endpoint, so the table is rendered here with the
  // shared function. The test checks the rows and options, not how the borders are drawn.
  std::string table =
      platform::RenderBorderedTable({"属性", "值"},
                                    {{"作业ID", id},
                                     {"作业名称", "pi"},
                                     {"WorkSpace", "ws-e2e"},
                                     {"WebUi地址", service.endpoint() + "/ui/" + id},
                                     {"资源状态", "Submitted"}},
                                    {.outer_borders = true, .wrap = true});
  // "a.jar,,b.jar" keeps its empty middle entry. Lists that were not given print as null, but
  // strings that were not given print as "".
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
  // The quotes are matched with backslashes because the journal holds the request body as a string
  // inside JSON.
  EXPECT_NE(requests[0].find(R"(\"ReleaseVersion\":\"3.4.3\")"), std::string::npos) << requests[0];
  // The service got the token; its journal shows it masked, as the screen does.
  EXPECT_NE(requests[0].find(R"(\"--token\":\"******\")"), std::string::npos) << requests[0];
  EXPECT_EQ(requests[0].find("tok-secret"), std::string::npos) << requests[0];
  std::string log = e2e::ReadFile(ws.work() / "log.log");
  EXPECT_EQ(log.find("tok-secret"), std::string::npos);
  EXPECT_EQ(log.find(e2e::kAccessKeySecret), std::string::npos);
  EXPECT_NE(log.find("[I] operations.cpp"), std::string::npos);
  // The log prints the same request without field names, so empty values show only as extra
  // blanks: two between a.jar and b.jar, and two before app.py where the class would be.
  EXPECT_NE(log.find("start run request is: &{{ws-e2e} AKIDE2E ****** 3.4.3 {pi 1 1g 2 2G 3  "
                     "app.py [10] [] [a.jar  b.jar] [] [] [] [] []   map[--token:******] false}}"),
            std::string::npos)
      << log;
}

TEST_F(SparkE2E, UnknownRunFailsWithTheServiceMessage) {
  auto r = ws.Submit({"--detail", "nope"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "正在执行【DETAIL】操作...\nDetail JobRunId: 【nope】\n"
            "执行【DETAIL】失败，错误信息：job run not found: nope\n");
  auto log = ws.Log();
  // This must stop the test: size() is unsigned, so size() - 3 on a shorter log would wrap round
  // and index far outside it.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], "[E] result code: 404, message: job run not found: nope");
  EXPECT_EQ(log[log.size() - 2], "[E] Failed to get job run: job run not found: nope");
  EXPECT_EQ(log.back(), "[E] Failed to execute action: DETAIL, err: job run not found: nope");
}

TEST_F(SparkE2E, VersionCheckPrintsTheAnswer) {
  // Only the first word counts: the leading blanks and "beta" are dropped, and 1.0 is both sent
  // and shown.
  ws.WriteAppVersion("  1.0 beta\n");
  auto r = ws.Submit({"--version"});
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the answer open.
  EXPECT_EQ(r.out.rfind("正在执行【VERSION】操作...\nClient Version: {\"Code\":0", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\"ClientVersion\":\"1.0\""), std::string::npos) << r.out;
  auto requests = service.Requests();
  EXPECT_NE(requests.back().find(R"("version":"1.0")"), std::string::npos) << requests.back();
}

TEST_F(SparkE2E, SecretsInUndecodableAnswersAreMasked) {
  service.Fault("DetailWorkspace", R"("mode":"secret-body")");
  auto r = ws.Submit({"--detail-workspace"});
  EXPECT_EQ(r.status, 1);
  std::string log = e2e::ReadFile(ws.work() / "log.log");
  // Both places are searched because the answer's text is reported on the screen and in the log,
  // and each must be masked.
  for (const std::string& text : {r.out, log}) {
    EXPECT_NE(text.find("\"SparkPassword\":\"******\""), std::string::npos) << text;
    EXPECT_EQ(text.find(e2e::kAccessKeySecret), std::string::npos) << text;
  }
}

TEST_F(SparkE2E, SlowAnswerIsWaitedFor) {
  FixedRun("jr-s");
  // The answer is held back for 1.5 seconds, and the client has to wait for it and print the usual
  // line.
  service.Fault("GetJobRun", R"("mode":"delay","delay_ms":1500)");
  auto r = ws.Submit({"--status", "jr-s"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "正在执行【STATUS】操作...\nGet JobRunId: 【jr-s】 Status: 【Running】\n");
}

TEST_F(SparkE2E, BadSignatureIsRefused) {
  // The key id stays the known one and only the secret is wrong, so the refusal concerns the
  // signature, not an unknown key.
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
  // Port 1 is expected to refuse the connection, and .invalid is a reserved domain that never
  // resolves. The reason after the address depends on the failure, so only the text up to it is
  // compared.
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
