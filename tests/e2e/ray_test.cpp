// Ray job runs end to end: cumulane-submit against cumulane-service. What Ray does as the
// other engines do is in engines_test.cpp.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

using e2e::Service;
using e2e::Workspace;

// The connection names ray as the engine, so a test may leave out --engine. Each test gets its own
// service, which is what makes checks on the number of requests exact.
class RayE2E : public ::testing::Test {
 protected:
  RayE2E() { ws.WriteStandardConnection(service.endpoint(), "ray"); }

  Service service;
  Workspace ws;
};

TEST_F(RayE2E, SubmitSendsTheRewrittenMemoriesAndPrintsTheRun) {
  // Mixed spellings on purpose of the check: 2g and 16G must both reach the service in the Gi
  // form, and RAY in capitals must still select the engine.
  auto r = ws.Submit({"--engine",
                      "RAY",
                      "--name",
                      "train",
                      "--head-cores",
                      "2",
                      "--head-memory",
                      "2g",
                      "--worker-cores",
                      "4",
                      "--worker-memory",
                      "16G",
                      "--num-workers",
                      "3",
                      "--worker-gpus",
                      "1",
                      "--entrypoint-cmd",
                      "python main.py",
                      "--entrypoint-resource",
                      "oss://b/main.py",
                      "--runtime-env",
                      "x<y",
                      "--conf",
                      "k=v",
                      "--image",
                      "img:1",
                      "--velk-id",
                      "fs-1",
                      "--mount-path",
                      "/mnt/fs",
                      "--high-priority=yes"});
  ASSERT_EQ(r.status, 0) << r.out;

  // The service picks the id, so it is read from the output and put into the expected text. The
  // test stops if it is absent, since every later comparison is built on it.
  const std::string id = e2e::Capture(r.out, "JobRunId: (jr-[0-9a-f]+)\n");
  ASSERT_NE(id, "<none>") << r.out;
  // The request id and the submit time are the service's own; everything else is exact.
  std::string out =
      e2e::ReplaceMatches(r.out, "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d", "<time>");
  // The request id appears twice in different forms: as a JSON field in the body line and as the
  // second value of the result line. Each form needs its own pattern.
  out = e2e::ReplaceMatches(out, "\"RequestId\":\"[^\"]*\"", "\"RequestId\":\"<rq>\"");
  out = e2e::ReplaceMatches(out, "&\\{0  [^ ]+ ", "&{0  <rq> ");
  const std::string web_ui = service.endpoint() + "/ui/" + id;
  // The framed table: the value column as wide as the address, every cell padded to it.
  auto row = [&](const std::string& label, const std::string& value, std::size_t shown) {
    // The padding uses the width on screen, not size(), which counts bytes: 值 takes three bytes in
    // UTF-8 but two columns. Callers pass that width as shown, and it must not exceed the length
    // of the web address, or the unsigned subtraction would wrap.
    return "| " + label + " | " + value + std::string(web_ui.size() - shown, ' ') + " |\n";
  };
  // The first column is 9 wide plus a space on either side, giving 11 dashes; the second gets the
  // same two extra for its spaces.
  const std::string rule = "+-----------+" + std::string(web_ui.size() + 2, '-') + "+\n";
  const std::string data =
      R"({"Name":"train","RayHeadCores":2,"RayHeadMemory":"2Gi","RayWorkerCores":4,)"
      R"("RayWorkerMemory":"16Gi","RayWorkerNum":3,"RayWorkerGpus":1,)"
      R"("EntrypointCmd":"python main.py","EntrypointResource":"oss://b/main.py",)"
      R"("RuntimeEnv":"x\u003cy","Conf":["k=v"],"Image":"img:1","JuiceFs":"fs-1",)"
      R"("MountPath":"/mnt/fs","HighPriority":true})";
  EXPECT_EQ(out,
            "正在执行【SUBMIT】操作...\n"
            R"(body:  {"Code":0,"Message":"","RequestId":"<rq>","Data":{"JobRunId":")" +
                id +
                R"(","WorkspaceId":"ws-e2e","Name":"train","State":"Submitted","ErrorReason":"",)"
                R"("SubmitTime":"<time>","EndTime":"","WebUI":")" +
                web_ui + R"(","ReleaseVersion":"2.30.0","RaySubmitData":)" + data + "}}\n" +
                "result:  &{0  <rq> {" + id + " ws-e2e train Submitted  <time>   0 " + web_ui +
                " 2.30.0 {train 2 2Gi 4 16Gi 3 1 python main.py oss://b/main.py x<y [k=v] img:1 "
                "fs-1 /mnt/fs true}}}\n"
                "作业提交成功, JobRunId: " +
                id + "\n" + rule + row("属性     ", "值", 2) + rule +
                row("作业ID   ", id, id.size()) + row("作业名称 ", "train", 5) +
                row("WorkSpace", "ws-e2e", 6) + row("WebUi地址", web_ui, web_ui.size()) + rule +
                "  提交参数  |  " + data + "\n");

  // Exactly one body means that the submission was sent once and that printing the table needed no
  // further request.
  auto bodies = service.Bodies();
  ASSERT_EQ(bodies.size(), 1u);
  // The field order is part of the comparison. The secret appears in the recorded body as
  // asterisks.
  EXPECT_EQ(bodies[0],
            R"({"Action":"StartRayJobRun","Version":"2024-08-14","Region":"cn-e2e-1",)"
            R"("WorkspaceId":"ws-e2e","AccessKeyId":"AKIDE2E","AccessKeySecret":"******",)"
            R"("ReleaseVersion":"2.30.0","RaySubmitData":)" +
                data + "}");
}

// What the user sees of a command line the engine cannot use: the red line, the help text
// only when the scan itself failed, and exit status 1 without a request.
TEST_F(RayE2E, RefusedCommandLines) {
  const std::vector<std::string> kSubmission{"--head-cores",   "1", "--head-memory",   "1g",
                                             "--worker-cores", "1", "--worker-memory", "1g",
                                             "--num-workers",  "1"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = kSubmission;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  struct Case {
    std::vector<std::string> args;
    std::string error;
    bool help;
  } cases[] = {
      {{"--engine", "ray"}, "submit App Must Specify --head-cores", false},
      {{"--verbose"}, "Unknown option: --verbose", true},
      {{"--head-core", "1"}, "unknown option --head-core (did you mean --head-cores?)", true},
      {{"--list", "five"}, "Unknown option: five", true},
      {{"--high-priority", "--name", "n"}, "Unknown option: n", true},
      {{"--conf", "novalue"}, "Invalid conf option: novalue", true},
      {{"--head-cores", "2.5"}, "--head-cores, Invalid value for option: 2.5, must int", true},
      {{"--num-workers=x"}, "--num-workers, Invalid value for option: x, must int", true},
      {{"--status"}, "submit App Must Specify --head-cores", false},
      {{"--head-cores", "-2"}, "submit App --head-cores must be >= 0", false},
      {{"--head-cores", "1", "--head-memory", "512m"},
       "submit App --head-memory must be in the format like 1g",
       false},
      {{"--head-cores", "1", "--head-memory", "2G"},
       "submit App Must Specify --worker-cores",
       false},
      {with({"--worker-memory", "2gb"}), "submit App --worker-memory must be in the format like 1g",
       false},
      {with({"--mount-path", "mnt"}), "invalid value for option: --mount-path, must be a path",
       false},
  };
  for (const auto& c : cases) {
    auto r = ws.Submit(c.args);
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_EQ(r.out, "参数错误：" + c.error + "\n" + (c.help ? e2e::EngineHelp("ray") + "\n" : ""));
  }
  EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
