// --rerun end to end: a new run from an earlier run's record as the service keeps it, its
// secrets sent as they came and never shown, the command line's options over its fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Service;
using e2e::Workspace;

// A submission with every option of its engine and a secret setting, and one option whose
// change must change one field of the start body only.
struct RerunCase {
  std::string name;
  std::string engine;  // the connection's engine
  std::vector<std::string> submission;
  std::vector<std::string> change;  // an option and its value
  std::string before, after;        // the field of the body, before and after the change
};

void PrintTo(const RerunCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kRerunSecret = "S3cr3t-rerun";

const std::vector<RerunCase> kRerunCases = {
    {"spark",
     "",
     {"--name",
      "pi",
      "--class",
      "a.Pi",
      "--driver-cores",
      "1",
      "--driver-memory",
      "1g",
      "--executor-cores",
      "2",
      "--executor-memory",
      "1g",
      "--num-executors",
      "3",
      "--jars",
      "a.jar,b.jar",
      "--files",
      "f.txt",
      "--py-files",
      "p.py",
      "--archives",
      "a.zip",
      "--packages",
      "g:a:1",
      "--cache-file",
      "c.tgz",
      "--proxy-user",
      "bob",
      "--high-priority",
      "yes",
      "--conf",
      std::string("spark.hadoop.fs.s3a.secret.key=") + kRerunSecret,
      "--conf",
      "spark.x=1",
      "local:///pi.jar",
      "10",
      "--day",
      "today"},
     {"--executor-memory", "8g"},
     R"("SparkExecutorMemory":"1g")",
     R"("SparkExecutorMemory":"8g")"},
    {"flink",
     "flink",
     {"--name",
      "wc",
      "--image",
      "img:1",
      "--upgrade-mode",
      "stateless",
      "--job-cores",
      "1",
      "--job-memory",
      "2G",
      "--task-cores",
      "2",
      "--task-memory",
      "1g",
      "--num-tasks",
      "3",
      "--dependencies",
      "d.jar",
      "--jar-uri",
      "s3://wc.jar",
      "--entry-class",
      "org.Main",
      "--main-args",
      "a,b",
      "--initial-save-point-path",
      "s3://sp",
      "--conf",
      std::string("s3.secret-key=") + kRerunSecret},
     {"--task-memory", "8G"},
     R"("TaskMemory":"1g")",
     R"("TaskMemory":"8g")"},
    {"ray",
     "ray",
     {"--name",
      "train",
      "--head-cores",
      "1",
      "--head-memory",
      "1g",
      "--worker-cores",
      "2",
      "--worker-memory",
      "2g",
      "--num-workers",
      "3",
      "--worker-gpus",
      "1",
      "--entrypoint-cmd",
      "python t.py",
      "--entrypoint-resource",
      "t.py",
      "--runtime-env",
      "{}",
      "--image",
      "img:2",
      "--velk-id",
      "v-1",
      "--mount-path",
      "/mnt",
      "--high-priority",
      "yes",
      "--conf",
      std::string("ray.password=") + kRerunSecret},
     {"--worker-memory", "8g"},
     R"("RayWorkerMemory":"2Gi")",
     R"("RayWorkerMemory":"8Gi")"},
};

class RerunE2E : public ::testing::TestWithParam<RerunCase> {};

TEST_P(RerunE2E, SendsTheEarlierSubmissionUnderTheCommandLine) {
  const auto& c = GetParam();
  Service service;
  Workspace ws;
  ws.WriteStandardConnection(service.endpoint(), c.engine);
  auto first = ws.Submit(c.submission);
  ASSERT_EQ(first.status, 0) << first.out;
  std::string id = e2e::Capture(first.out, "(jr-[0-9a-f]+)");

  auto again = ws.Submit({"--rerun", id});
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  auto changed = ws.Submit({"--rerun", id, c.change[0], c.change[1]});
  ASSERT_EQ(changed.status, 0) << changed.out << changed.err;
  auto shown = ws.Submit({"--rerun", id, "--dry-run"});
  ASSERT_EQ(shown.status, 0) << shown.out << shown.err;
  auto job = ws.Submit({"--rerun", id, c.change[0], c.change[1], "--show-job", "--output", "json"});
  ASSERT_EQ(job.status, 0) << job.out << job.err;
  std::string changed_key = c.change[0].substr(2);
  EXPECT_EQ(e2e::JsonAt(job.out, "/" + changed_key + "/Source"), "command line") << job.out;
  EXPECT_EQ(e2e::JsonAt(job.out, "/name/Source"), "run " + id);
  EXPECT_NE(e2e::JsonAt(job.out, "/conf/Value").find("=******"), std::string::npos) << job.out;

  // The submission, the rerun, the changed rerun: a start each, the reruns after their read;
  // the dry run and the look at the job read the earlier run only.
  auto bodies = service.Bodies();
  ASSERT_EQ(bodies.size(), 7u);
  EXPECT_EQ(e2e::JsonAt(bodies[1], "/JobRunId"), id);
  EXPECT_EQ(bodies[2], bodies[0]);
  EXPECT_NE(bodies[0].find(kRerunSecret), std::string::npos);
  ASSERT_NE(bodies[0].find(c.before), std::string::npos) << bodies[0];
  std::string expected = bodies[0];
  expected.replace(expected.find(c.before), c.before.size(), c.after);
  EXPECT_EQ(bodies[4], expected);
  EXPECT_EQ(e2e::JsonAt(bodies[5], "/Action"), e2e::JsonAt(bodies[1], "/Action"));
  EXPECT_EQ(e2e::JsonAt(bodies[6], "/Action"), e2e::JsonAt(bodies[1], "/Action"));

  for (const auto& r : {again, changed, shown, job}) {
    EXPECT_EQ(r.out.find(kRerunSecret), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(kRerunSecret), std::string::npos) << r.err;
  }
  EXPECT_NE(shown.out.find("=******"), std::string::npos) << shown.out;
  for (const std::string& line : ws.Log()) EXPECT_EQ(line.find(kRerunSecret), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Engines, RerunE2E, ::testing::ValuesIn(kRerunCases),
                         [](const auto& info) { return info.param.name; });

class RerunRecordE2E : public ::testing::Test {
 protected:
  RerunRecordE2E() { ws.WriteStandardConnection(service.endpoint()); }
  Service service;
  Workspace ws;
};

// The record the service returns is what goes out again, its release and every field no
// option sets included.
TEST_F(RerunRecordE2E, TakesTheRecordAsTheServiceReturnsIt) {
  service.Admin("POST", "/admin/run",
                R"({"JobRunId":"jr-kept","WorkspaceId":"ws-e2e","Name":"kept","State":"Succeeded",)"
                R"("ReleaseVersion":"3.5.1","SparkSubmitData":{"Name":"kept",)"
                R"("SparkDriverCores":1,"SparkDriverMemory":"1g","SparkExecutorCores":1,)"
                R"("SparkExecutorMemory":"1g","SparkNumExecutors":1,"Image":"img:9",)"
                R"("Params":{"--queue":"q1"},"AppResource":"app.py"}})");
  auto r = ws.Submit({"--rerun", "jr-kept", "--name", "renamed", "--output", "json"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(e2e::JsonAt(r.out, "/JobRunId"), "jr-kept");
  EXPECT_EQ(e2e::JsonAt(r.out, "/Name"), "renamed");
  std::string start = service.Bodies().back();
  EXPECT_EQ(e2e::JsonAt(start, "/ReleaseVersion"), "3.5.1");
  EXPECT_EQ(e2e::JsonAt(start, "/SparkSubmitData"),
            R"({"Name":"renamed","SparkDriverCores":1,"SparkDriverMemory":"1g",)"
            R"("SparkExecutorCores":1,"SparkExecutorMemory":"1g","SparkNumExecutors":1,)"
            R"("Class":"","AppResource":"app.py","ExtraArgs":null,"Conf":null,"Jars":null,)"
            R"("Files":null,"PyFiles":null,"Archives":null,"Packages":null,"CacheFile":null,)"
            R"("Image":"img:9","ProxyUser":"","Params":{"--queue":"q1"},"HighPriority":false})");
}

TEST_F(RerunRecordE2E, RefusesWhatCannotBeSubmittedAgain) {
  service.Admin("POST", "/admin/run",
                R"({"JobRunId":"jr-bare","WorkspaceId":"ws-e2e","Name":"bare","State":"Failed"})");
  auto r = ws.Submit({"--rerun", "jr-bare"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "正在执行【SUBMIT】操作...\n"
            "执行【SUBMIT】失败，错误信息：run jr-bare has no submission data (SparkSubmitData) "
            "to submit again\n");
  // The earlier run's record is whole, the command line's value is still checked.
  service.Admin("POST", "/admin/run",
                R"({"JobRunId":"jr-full","WorkspaceId":"ws-e2e","Name":"full","State":"Failed",)"
                R"("SparkSubmitData":)"
                R"({"SparkDriverCores":1,"SparkDriverMemory":"1g","SparkExecutorCores":1,)"
                R"("SparkExecutorMemory":"1g","SparkNumExecutors":1}})");
  r = ws.Submit({"--rerun", "jr-full", "--executor-memory", "8x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("执行【SUBMIT】失败，错误信息："), std::string::npos) << r.out;
  r = ws.Submit({"--rerun", "jr-full", "--status", "jr-full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "参数错误：--rerun submits a new run of a Spark, Flink or Ray run, with no other "
            "action\n");
  for (const std::string& action : service.Actions()) EXPECT_NE(action, "StartJobRun");
}

}  // namespace
