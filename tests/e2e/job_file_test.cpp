// Job files end to end: a submission from --from-file and its targets sends what the equivalent
// command line sends, a bad file is refused with its line before anything is sent, and
// --show-job prints the resolved job in text, JSON and as a job file that reads back the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Service;
using e2e::Workspace;

// A job file and the command line it stands for: with the file's arguments, the service must
// receive the same start body as with the equivalent ones.
struct JobFileCase {
  std::string name;
  std::string file;
  std::vector<std::string> with_file;   // after --from-file job.toml
  std::vector<std::string> equivalent;  // the command line alone
};

void PrintTo(const JobFileCase& c, std::ostream* os) { *os << c.name; }

const std::string kSparkJob = R"(# the nightly aggregation
name = "pi"
driver-cores = 1
driver-memory = "1g"
executor-cores = 1
executor-memory = "1g"
num-executors = 1
class = "a.Pi"
conf = ["spark.sql.shuffle.partitions=200", "spark.ui.enabled=false"]
jars = ["a.jar", "b.jar"]
high-priority = true
resource = "local:///pi.jar"
args = ["10", "--day", "today"]

[target.prod]
executor-memory = "8g"
name = "pi-prod"
)";

const std::string kFlinkJob = R"(engine = "flink"
name = "wc"
job-cores = 1
job-memory = "2g"
task-cores = 1
task-memory = "1g"
num-tasks = 1
entry-class = "org.Main"
jar-uri = "s3://jobs/wc.jar"
main-args = ["--in", "s3://in"]
conf = ["taskmanager.numberOfTaskSlots=2"]

[target.big]
num-tasks = 4
)";

const std::string kRayJob = R"(engine = "ray"
name = "train"
head-cores = 1
head-memory = "1g"
worker-cores = 1
worker-memory = "1g"
num-workers = 1
worker-gpus = 1
high-priority = true
entrypoint-cmd = "python train.py"
conf = ["ray.a=1"]

[target.wide]
num-workers = 5
worker-memory = "4g"
)";

const std::vector<std::string> kSparkLine = {"--name",           "pi",
                                             "--driver-cores",   "1",
                                             "--driver-memory",  "1g",
                                             "--executor-cores", "1",
                                             "--num-executors",  "1",
                                             "--class",          "a.Pi",
                                             "--conf",           "spark.sql.shuffle.partitions=200",
                                             "--conf",           "spark.ui.enabled=false",
                                             "--jars",           "a.jar,b.jar",
                                             "--high-priority",  "true"};

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::string> kFlinkLine = {
    "--engine",      "flink",       "--name",        "wc",
    "--job-cores",   "1",           "--job-memory",  "2g",
    "--task-cores",  "1",           "--task-memory", "1g",
    "--entry-class", "org.Main",    "--jar-uri",     "s3://jobs/wc.jar",
    "--main-args",   "--in,s3://in"};

const std::vector<std::string> kRayLine = {
    "--engine",        "ray",    "--name",           "train",
    "--head-cores",    "1",      "--head-memory",    "1g",
    "--worker-cores",  "1",      "--worker-gpus",    "1",
    "--high-priority", "true",   "--entrypoint-cmd", "python train.py",
    "--conf",          "ray.a=1"};

const std::vector<JobFileCase> kJobFileCases = {
    {"spark",
     kSparkJob,
     {},
     Joined(kSparkLine, {"--executor-memory", "1g", "local:///pi.jar", "10", "--day", "today"})},
    {"spark_target_and_line",
     kSparkJob,
     {"--target", "prod", "--num-executors", "3", "--conf", "spark.x=1", "other.jar", "7"},
     {"--name",           "pi-prod",     "--driver-cores",    "1",    "--driver-memory", "1g",
      "--executor-cores", "1",           "--executor-memory", "8g",   "--class",         "a.Pi",
      "--jars",           "a.jar,b.jar", "--high-priority",   "true", "--num-executors", "3",
      "--conf",           "spark.x=1",   "other.jar",         "7"}},
    {"flink",
     kFlinkJob,
     {},
     Joined(kFlinkLine, {"--num-tasks", "1", "--conf", "taskmanager.numberOfTaskSlots=2"})},
    {"flink_target_and_line",
     kFlinkJob,
     {"--target", "big", "--image", "img:2", "--conf", "a=b"},
     Joined(kFlinkLine, {"--num-tasks", "4", "--image", "img:2", "--conf", "a=b"})},
    {"ray", kRayJob, {}, Joined(kRayLine, {"--worker-memory", "1g", "--num-workers", "1"})},
    {"ray_target_and_line",
     kRayJob,
     {"--target", "wide", "--num-workers", "2"},
     Joined(kRayLine, {"--worker-memory", "4g", "--num-workers", "2"})},
};

class JobFileBodyE2E : public ::testing::TestWithParam<JobFileCase> {};

TEST_P(JobFileBodyE2E, SendsWhatTheEquivalentCommandLineSends) {
  const auto& c = GetParam();
  Service service;
  Workspace ws;
  ws.WriteStandardConnection(service.endpoint());
  e2e::WriteFile(ws.work() / "job.toml", c.file);
  auto from_file = ws.Submit(Joined({"--from-file", "job.toml"}, c.with_file));
  ASSERT_EQ(from_file.status, 0) << from_file.out << from_file.err;
  auto by_line = ws.Submit(c.equivalent);
  ASSERT_EQ(by_line.status, 0) << by_line.out << by_line.err;
  auto bodies = service.Bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], bodies[1]);
  EXPECT_EQ(from_file.err, "");
}

INSTANTIATE_TEST_SUITE_P(Engines, JobFileBodyE2E, ::testing::ValuesIn(kJobFileCases),
                         [](const auto& info) { return info.param.name; });

// A bad job file: one line naming the file, the line and the key; nothing sent.
struct BadJobCase {
  std::string name;
  std::string file;  // empty: no file is written
  std::vector<std::string> args;
  std::string shows;
};

void PrintTo(const BadJobCase& c, std::ostream* os) { *os << c.name; }

const std::vector<BadJobCase> kBadJobCases = {
    {"near_key",
     "name = \"pi\"\ndriver-coress = 1\n",
     {},
     "job.toml:2: unknown key driver-coress (did you mean driver-cores?)"},
    {"near_key_in_target",
     "[target.prod]\nexecutor-memroy = \"8g\"\n",
     {},
     "job.toml:2: unknown key executor-memroy (did you mean executor-memory?)"},
    {"far_key", "colour = \"red\"\n", {}, "job.toml:1: unknown key colour"},
    {"other_engines_key",
     "job-cores = 1\n",
     {},
     "job.toml:1: job-cores is a key of flink, not of spark"},
    {"other_engines_key_in_target",
     "engine = \"flink\"\n[target.a]\nresource = \"x.jar\"\n",
     {"--target", "a"},
     "job.toml:3: resource is a key of spark, not of flink"},
    {"wrong_type",
     "driver-cores = \"1\"\n",
     {},
     "job.toml:1: driver-cores must be an integer, not a string"},
    {"switch_not_boolean",
     "high-priority = \"yes\"\n",
     {},
     "job.toml:1: high-priority must be true or false, not a string"},
    {"array_for_single",
     "name = [\"a\", \"b\"]\n",
     {},
     "job.toml:1: name takes one value, not an array"},
    {"single_for_array",
     "jars = \"a.jar\"\n",
     {},
     "job.toml:1: jars must be an array of strings, not a string"},
    {"comma_in_list",
     "jars = [\"a.jar,b.jar\"]\n",
     {},
     "job.toml:1: an element of jars holds a comma, which would split it"},
    {"empty_element", "conf = [\"\"]\n", {}, "job.toml:1: an element of conf is empty"},
    {"resource_not_an_application",
     "resource = \"app.txt\"\n",
     {},
     "job.toml:1: resource must name a .jar or .py file, not \"app.txt\""},
    {"resource_like_an_option",
     "resource = \"--zo7-secret-key=x.jar\"\n",
     {},
     "job.toml:1: resource must not start with \"-\", as \"--zo7-secret-key=x.jar\" does"},
    {"resource_holding_an_option",
     "resource = \"local:///opt/jobs--conf=x.jar\"\n",
     {},
     "job.toml:1: resource must not hold an option written as --name=value, as "
     "\"local:///opt/jobs--conf=x.jar\" does"},
    {"secret_conf",
     "conf = [\"a=b\", \"spark.hadoop.fs.s3a.secret.key=abc\"]\n",
     {},
     "job.toml:1: conf holds the secret spark.hadoop.fs.s3a.secret.key, which a job file must "
     "not: give it on the command line (--conf spark.hadoop.fs.s3a.secret.key=...)"},
    {"secret_option",
     "token = \"abc\"\n",
     {},
     "job.toml:1: token is a secret, which a job file must not hold: give it on the command line "
     "(--token ...)"},
    {"action_option",
     "kill = \"jr-1\"\n",
     {},
     "job.toml:1: kill is not for a job file: give it on the command line"},
    {"missing_target",
     "[target.dev]\nname = \"a\"\n[target.prod]\nname = \"b\"\n",
     {"--target", "staging"},
     "job.toml: unknown target staging (its targets: dev, prod)"},
    {"no_targets",
     "name = \"a\"\n",
     {"--target", "x"},
     "job.toml: unknown target x (the file has no targets)"},
    {"args_without_resource",
     "args = [\"1\"]\n",
     {},
     "job.toml:1: args needs a resource, the application they are given to"},
    {"not_toml",
     "name = \"a\"\nname = \"b\"\n",
     {},
     "job.toml:2: not TOML: Error while parsing key-value pair: cannot redefine existing string "
     "'name'"},
    {"too_large",
     std::string(2 << 20, '#'),
     {},
     "read job.toml: file too large (2097152 bytes, at most 1048576)"},
    {"missing_file", "", {}, "open job.toml: no such file or directory"},
};

class BadJobFileE2E : public ::testing::TestWithParam<BadJobCase> {};

TEST_P(BadJobFileE2E, IsRefusedWithItsLineAndSendsNothing) {
  const auto& c = GetParam();
  Service service;
  Workspace ws;
  ws.WriteStandardConnection(service.endpoint());
  if (!c.file.empty()) e2e::WriteFile(ws.work() / "job.toml", c.file);
  auto r = ws.Submit(Joined({"--from-file", "job.toml"}, c.args));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "参数错误：" + c.shows + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(service.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, BadJobFileE2E, ::testing::ValuesIn(kBadJobCases),
                         [](const auto& info) { return info.param.name; });

// A target's profile chooses the settings as --profile does; --profile on the line wins.
TEST(JobFileProfileE2E, ATargetChoosesTheSettings) {
  Service service;
  Workspace ws;
  ws.WriteStandardConnection(service.endpoint());
  const auto profile = ws.home() / ".config" / "cumulane" / "other";
  std::filesystem::create_directories(profile);
  e2e::WriteFile(profile / "connection.properties",
                 std::string("[Properties]\nAccessKeyId = \"") + e2e::kAccessKeyId +
                     "\"\nAccessKeySecret = \"" + e2e::kAccessKeySecret + "\"\nRegion = \"" +
                     e2e::kRegion + "\"\nEndpoint = \"" + service.endpoint() +
                     "\"\nWorkspaceId = \"ws-other\"\n");
  std::filesystem::permissions(
      profile / "connection.properties",
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  e2e::WriteFile(profile / "appversion", "1.0.0\n");
  e2e::WriteFile(ws.work() / "job.toml", kSparkJob + "profile = \"other\"\n");
  auto r = ws.Submit({"--from-file", "job.toml", "--target", "prod"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(e2e::JsonAt(service.LastBody(), "/WorkspaceId"), "ws-other");
  r = ws.Submit({"--from-file", "job.toml"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(e2e::JsonAt(service.LastBody(), "/WorkspaceId"), "ws-e2e");
  r = ws.Submit({"--from-file", "job.toml", "--target", "prod", "--profile", "nope"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("加载连接失败：profile nope: no folder ", 0), 0u) << r.out;
  EXPECT_EQ(service.Requests().size(), 2u);
}

class ShowJobE2E : public ::testing::Test {
 protected:
  ShowJobE2E() {
    ws.WriteStandardConnection(service.endpoint());
    e2e::WriteFile(ws.work() / "job.toml", kSparkJob);
  }
  Service service;
  Workspace ws;
};

const std::vector<std::string> kShowJobArgs = {
    "--from-file",     "job.toml", "--target", "prod",
    "--num-executors", "3",        "--conf",   "spark.hadoop.fs.s3a.secret.key=S3cr3t",
    "--conf",          "spark.x=1"};

TEST_F(ShowJobE2E, TextNamesEachSourceAndMasksSecrets) {
  auto r = ws.Submit(Joined(kShowJobArgs, {"--show-job"}));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(
      r.out,
      "OPTION           VALUE                                             SOURCE\n"
      "name             pi-prod                                           target prod\n"
      "conf             spark.hadoop.fs.s3a.secret.key=******, spark.x=1  command line\n"
      "class            a.Pi                                              file job.toml:8\n"
      "driver-cores     1                                                 file job.toml:3\n"
      "driver-memory    1g                                                file job.toml:4\n"
      "executor-cores   1                                                 file job.toml:5\n"
      "executor-memory  8g                                                target prod\n"
      "num-executors    3                                                 command line\n"
      "jars             a.jar, b.jar                                      file job.toml:10\n"
      "high-priority    true                                              file job.toml:11\n"
      "resource         local:///pi.jar                                   file job.toml:12\n"
      "args             10, --day, today                                  file job.toml:13\n");
  EXPECT_TRUE(service.Requests().empty());
  for (const std::string& line : ws.Log()) EXPECT_EQ(line.find("S3cr3t"), std::string::npos);
}

TEST_F(ShowJobE2E, JsonGivesValueAndSource) {
  auto r = ws.Submit(Joined(kShowJobArgs, {"--show-job", "--output", "json"}));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(e2e::JsonAt(r.out, "/conf/Value"),
            R"(["spark.hadoop.fs.s3a.secret.key=******","spark.x=1"])");
  EXPECT_EQ(e2e::JsonAt(r.out, "/num-executors"), R"({"Value":3,"Source":"command line"})");
  EXPECT_EQ(e2e::JsonAt(r.out, "/high-priority/Value"), "true");
  EXPECT_EQ(e2e::JsonAt(r.out, "/executor-memory"), R"({"Value":"8g","Source":"target prod"})");
  EXPECT_EQ(e2e::JsonAt(r.out, "/args/Source"), "file job.toml:13");
  EXPECT_EQ(e2e::JsonKeys(r.out).size(), 12u);
  EXPECT_TRUE(service.Requests().empty());
}

// The written job file leaves the secret out, says so, and submits the rest unchanged.
TEST_F(ShowJobE2E, TomlReadsBackAsTheSameJob) {
  auto shown = ws.Submit(Joined(kShowJobArgs, {"--show-job", "--output", "toml"}));
  ASSERT_EQ(shown.status, 0) << shown.out;
  EXPECT_EQ(shown.out,
            "name = \"pi-prod\"\n"
            "conf = [\"spark.x=1\"]\n"
            "# conf spark.hadoop.fs.s3a.secret.key=****** left out: a secret, give it on the "
            "command line\n"
            "class = \"a.Pi\"\n"
            "driver-cores = 1\n"
            "driver-memory = \"1g\"\n"
            "executor-cores = 1\n"
            "executor-memory = \"8g\"\n"
            "num-executors = 3\n"
            "jars = [\"a.jar\", \"b.jar\"]\n"
            "high-priority = true\n"
            "resource = \"local:///pi.jar\"\n"
            "args = [\"10\", \"--day\", \"today\"]\n");
  e2e::WriteFile(ws.work() / "written.toml", shown.out);
  auto original = ws.Submit({"--from-file", "job.toml", "--target", "prod", "--num-executors", "3",
                             "--conf", "spark.x=1"});
  ASSERT_EQ(original.status, 0) << original.out;
  auto read_back = ws.Submit({"--from-file", "written.toml"});
  ASSERT_EQ(read_back.status, 0) << read_back.out;
  auto bodies = service.Bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], bodies[1]);
}

// Without --from-file the command line is the whole job; --output toml is only for it.
TEST_F(ShowJobE2E, CommandLineAloneAndTomlElsewhere) {
  auto r = ws.Submit({"--name", "x", "--driver-cores", "2", "--show-job", "--output", "toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("参数错误：submit App Must Specify --driver-memory"), std::string::npos)
      << r.err;
  r = ws.Submit(Joined(
      {"--name", "x"},
      {"--driver-cores", "2", "--driver-memory", "1g", "--executor-cores", "1", "--executor-memory",
       "1g", "--num-executors", "1", "--show-job", "--output", "toml"}));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "name = \"x\"\ndriver-cores = 2\ndriver-memory = \"1g\"\nexecutor-cores = 1\n"
            "executor-memory = \"1g\"\nnum-executors = 1\n");
  r = ws.Submit({"--list", "--output", "toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "参数错误：--output toml applies only with --show-job\n");
  r = ws.Submit({"--list", "--target", "prod"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "参数错误：--target applies only with --from-file\n");
  EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
