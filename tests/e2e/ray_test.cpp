// Ray job runs end to end: cumulane-submit against cumulane-service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "harness.h"

namespace {

using e2e::Service;
using e2e::Workspace;

// The Ray block of the usage text, which a refused command line prints after its red line.
const std::string kRayHelp =
    "--engine string\n\tSelect compute engine (ray, spark, flink)\n"
    "--name string\n\tA name for your application\n"
    "--conf string\n\tArbitrary ray configuration property\n"
    "--head-cores int\n\tNumber of cores used by the head\n"
    "--head-memory string\n\tMemory for head (e.g. 2g)\n"
    "--worker-cores int\n\tNumber of cores per worker\n"
    "--worker-memory string\n\tMemory per worker (e.g. 2g)\n"
    "--worker-gpus int\n\tNumber of gpus per worker\n"
    "--entrypoint-cmd string\n\tEntrypoint command\n"
    "--entrypoint-resource string\n\tEntrypoint resource\n"
    "--runtime-env string\n\tRuntime environment\n"
    "--kill string\n\tKill the driver specified\n"
    "--list int\n\tList job\n"
    "--version\n\tShow the latest version of the client\n"
    "--status string\n\tCheck the status of the driver\n"
    "--detail string\n\tPrint more details\n"
    "--detail-workspace\n\tPrint more details of workspace\n"
    "-help \n\tShow help\n";

class RayE2E : public ::testing::Test {
 protected:
  RayE2E() { ws.WriteStandardConnection(service.endpoint(), "ray"); }

  void FixedRun(const std::string& id) {
    service.Admin(
        "POST", "/admin/run",
        R"({"engine":"ray","WorkspaceId":"ws-e2e","JobRunId":")" + id +
            R"(","Name":"train","State":"Running","SubmitTime":"2026-12-15 08:00:00",)"
            R"("StartTime":"2026-12-15 08:00:02","WebUI":"http://ui/)" +
            id + R"(","RayLog":"http://ui/)" + id +
            R"(/log","ReleaseVersion":"2.30.0","ResourceUsage":6,)"
            R"("RaySubmitData":{"Name":"train","RayHeadCores":1,"RuntimeEnv":"a<b&c>d"}})");
  }

  // The bodies of the requests the service received, in order.
  std::vector<std::string> Bodies() const {
    std::vector<std::string> bodies;
    for (const std::string& line : service.Requests()) {
      bodies.push_back(nlohmann::json::parse(line).at("body").get<std::string>());
    }
    return bodies;
  }

  Service service;
  Workspace ws;
};

TEST_F(RayE2E, SubmitSendsTheRewrittenMemoriesAndPrintsTheRun) {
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

  std::smatch found;
  ASSERT_TRUE(std::regex_search(r.out, found, std::regex("JobRunId: (jr-[0-9a-f]+)\n"))) << r.out;
  const std::string id = found[1].str();
  // The request id and the submit time are the service's own; everything else is exact.
  std::string out =
      std::regex_replace(r.out, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"), "<time>");
  out = std::regex_replace(out, std::regex("\"RequestId\":\"[^\"]*\""), "\"RequestId\":\"<rq>\"");
  out = std::regex_replace(out, std::regex("&\\{0  [^ ]+ "), "&{0  <rq> ");
  const std::string web_ui = service.endpoint() + "/ui/" + id;
  // The framed table: the value column as wide as the address, every cell padded to it.
  auto row = [&](const std::string& label, const std::string& value, std::size_t shown) {
    return "| " + label + " | " + value + std::string(web_ui.size() - shown, ' ') + " |\n";
  };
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

  auto bodies = Bodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0],
            R"({"Action":"StartRayJobRun","Version":"2024-08-14","Region":"cn-e2e-1",)"
            R"("WorkspaceId":"ws-e2e","AccessKeyId":"AKIDE2E","AccessKeySecret":"******",)"
            R"("ReleaseVersion":"2.30.0","RaySubmitData":)" +
                data + "}");
}

TEST_F(RayE2E, StatusAndDetail) {
  FixedRun("jr-r1");
  auto status = ws.Submit({"--status", "jr-r1"});
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.out, "正在执行【STATUS】操作...\nGet JobRunId: 【jr-r1】 Status: 【Running】\n");

  auto detail = ws.Submit({"--detail", "jr-r1"});
  EXPECT_EQ(detail.status, 0);
  EXPECT_EQ(detail.out,
            "正在执行【DETAIL】操作...\n"
            "Detail JobRunId: 【jr-r1】\n"
            " 属性            | 值                  \n"
            "-----------------+---------------------\n"
            " 作业ID          | jr-r1               \n"
            " 作业名称        | train               \n"
            " WorkSpace       | ws-e2e              \n"
            " 状态            | Running             \n"
            " 提交时间        | 2026-12-15 08:00:00 \n"
            " 开始时间        | 2026-12-15 08:00:02 \n"
            " 结束时间        |                     \n"
            " WebUi地址       | http://ui/jr-r1     \n"
            " RayLog地址      | http://ui/jr-r1/log \n"
            " 版本            | 2.30.0              \n"
            " CU最大资源占用  | 6                   \n"
            " GPU最大资源占用 | 0                   \n"
            "  提交参数  |  "
            R"({"Name":"train","RayHeadCores":1,"RayHeadMemory":"","RayWorkerCores":0,)"
            R"("RayWorkerMemory":"","RayWorkerNum":0,"RayWorkerGpus":0,"EntrypointCmd":"",)"
            R"("EntrypointResource":"","RuntimeEnv":"a\u003cb\u0026c\u003ed","Conf":null,)"
            R"("Image":"","JuiceFs":"","MountPath":"","HighPriority":false})"
            "\n");
  auto log = ws.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(std::regex_replace(log.back(), std::regex("&\\{0  [^ ]+ "), "&{0  <rq> "),
            "[I] result: &{0  <rq> {jr-r1 ws-e2e train Running  2026-12-15 08:00:00 "
            "2026-12-15 08:00:02  0 http://ui/jr-r1 http://ui/jr-r1/log 2.30.0 "
            "{train 1  0  0 0   a<b&c>d []    false} 6 0}}");
  EXPECT_EQ(Bodies().back(),
            R"({"Action":"GetRayJobRun","Version":"2024-08-14","Region":"cn-e2e-1",)"
            R"("WorkspaceId":"ws-e2e","JobRunId":"jr-r1"})");
}

TEST_F(RayE2E, KillSendsOneEntryPerPiece) {
  FixedRun("jr-k1");
  FixedRun("jr-k2");
  auto r = ws.Submit({"--kill", "jr-k1,jr-k2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "正在执行【KILL】操作...\nKill JobRunId: 【jr-k1,jr-k2】 Success\n");
  EXPECT_EQ(Bodies().back(),
            R"({"Action":"CancelRayJobRun","Version":"2024-08-14","Region":"cn-e2e-1",)"
            R"("WorkspaceId":"ws-e2e","JobRunIds":[{"JobRunId":"jr-k1","JobType":"ray"},)"
            R"({"JobRunId":"jr-k2","JobType":"ray"}]})");

  // An empty piece goes as a run of JobType alone; the service knows no such run and the
  // refusal is the run's failure.
  auto refused = ws.Submit({"--kill", "jr-k1,,jr-k2"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out,
            "正在执行【KILL】操作...\n执行【KILL】失败，错误信息：job run not found: \n");
  EXPECT_EQ(Bodies().back(),
            R"({"Action":"CancelRayJobRun","Version":"2024-08-14","Region":"cn-e2e-1",)"
            R"("WorkspaceId":"ws-e2e","JobRunIds":[{"JobRunId":"jr-k1","JobType":"ray"},)"
            R"({"JobType":"ray"},{"JobRunId":"jr-k2","JobType":"ray"}]})");
  auto log = ws.Log();
  EXPECT_EQ(log[log.size() - 2], "[E] result code: 404, message: job run not found: ");
}

TEST_F(RayE2E, ListSendsANegativeCountUnchanged) {
  FixedRun("jr-l1");
  auto r = ws.Submit({"--list", "-3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "正在执行【LIST】操作...\n"
            "Total Application Num: 【1】, List : 【-3】\n"
            "ID   |JobId |JobName  |AppStatus |SubmitTime          |StartTime           |"
            "EndTime |ReleaseVersion |ResourceUsage  |GpuResourceUsage |\n"
            "---- |----- |-------- |-------   |---------           |----------          |"
            "------  |-------------- |-------------- |--------------   |\n"
            "1    |jr-l1 |train    |Running   |2026-12-15 08:00:00 |2026-12-15 08:00:02 |"
            "        |2.30.0         |6              |0                |\n");
  EXPECT_EQ(Bodies().back(),
            R"({"Action":"ListRayJobRuns","Version":"2024-08-14","Region":"cn-e2e-1",)"
            R"("WorkspaceId":"ws-e2e","MaxResults":-3})");
}

TEST_F(RayE2E, WorkspaceReport) {
  auto r = ws.Submit({"--detail-workspace"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("正在执行【DETAIL-WORKSPACE】操作...\nDetail Workspace: 【ws-e2e】\n"
                        "result:  &{0  ",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("\n WorkspaceID   | ws-e2e "), std::string::npos) << r.out;
  EXPECT_EQ(Bodies().back(),
            R"({"Action":"DetailWorkspace","Version":"2024-08-14","Region":"cn-e2e-1",)"
            R"("WorkspaceId":"ws-e2e"})");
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
      {{"--bogus"}, "Unknown option: --bogus", true},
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
    EXPECT_EQ(r.out, "参数错误：" + c.error + "\n" + (c.help ? kRayHelp + "\n" : ""));
  }
  EXPECT_TRUE(service.Requests().empty());
}

TEST_F(RayE2E, ServiceFaults) {
  FixedRun("jr-f");
  struct Case {
    std::string fault;
    std::string error;
  } cases[] = {
      {R"("mode":"code","code":5001,"message":"quota exceeded")", "quota exceeded"},
      {R"("mode":"null")", "rsp body: null"},
  };
  for (const auto& c : cases) {
    service.Admin("POST", "/admin/fault/clear");
    service.Fault("GetRayJobRun", c.fault);
    auto r = ws.Submit({"--status", "jr-f"});
    EXPECT_EQ(r.status, 1) << c.fault;
    EXPECT_EQ(r.out, "正在执行【STATUS】操作...\n执行【STATUS】失败，错误信息：" + c.error + "\n");
  }
  auto log = ws.Log();
  EXPECT_EQ(log[log.size() - 2],
            "[E] convert body: null,  error: the answer is null and holds no record");

  // The raw answer is shown before it is judged.
  service.Admin("POST", "/admin/fault/clear");
  service.Fault("StartRayJobRun", R"("mode":"html500")");
  const std::string page = "<html><body><h1>500 Internal Server Error</h1></body></html>";
  auto submit = ws.Submit({"--head-cores", "1", "--head-memory", "1g", "--worker-cores", "1",
                           "--worker-memory", "1g", "--num-workers", "1"});
  EXPECT_EQ(submit.status, 1);
  EXPECT_EQ(submit.out, "正在执行【SUBMIT】操作...\nbody:  " + page +
                            "\n执行【SUBMIT】失败，错误信息：rsp body: " + page + "\n");

  service.Admin("POST", "/admin/fault/clear");
  service.Fault("ListRayJobRuns", R"("mode":"close")");
  auto closed = ws.Submit({"--list"});
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.out.rfind("正在执行【LIST】操作...\n执行【LIST】失败，错误信息：Post \"" +
                                 service.endpoint() + "\": ",
                             0),
            0u)
      << closed.out;
  log = ws.Log();
  EXPECT_EQ(log[log.size() - 2].rfind("[E] call api error: Post \"", 0), 0u) << log[log.size() - 2];
}

}  // namespace
