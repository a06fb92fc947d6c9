// What the job-run engines do alike, end to end, as tables over the engines: the workspace
// report, status and detail, kill, list, and the service's faults. What only one engine does
// stays in that engine's file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using e2e::Fill;
using e2e::Service;
using e2e::Workspace;

// An engine as the tests meet it: the connection's engine value and a run of fixed
// attributes ("{ID}" and "{STATE}" filled in), so whole outputs can be compared.
struct EngineSetup {
  // Written into the workspace's connection file by EngineStage. An empty value stands both for
  // Spark and for the setup whose engine comes from `--engine`, so it does not identify an engine
  // by itself.
  std::string connection;
  // JSON posted to `/admin/run` once the two placeholders are filled. Empty when the setup has no
  // job run to register; ServiceFaultE2E tests for that before it calls FixedRun.
  std::string run;
};

const EngineSetup kSparkSetup{"", e2e::JobEngines()[0].fixed_run};
const EngineSetup kFlinkSetup{"flink", e2e::JobEngines()[1].fixed_run};
const EngineSetup kRaySetup{"ray", e2e::JobEngines()[2].fixed_run};

// The volume and sync engines are chosen by "--engine" on the command line.
const EngineSetup kJuiceFsSetup{"", ""};

// A service and a workspace that speaks to it, fresh for every case.
class EngineStage {
 public:
  // The body relies on the service being constructed already, because the connection file needs
  // its endpoint. It must be written before the first Submit, which reads the engine and the
  // address from it.
  explicit EngineStage(const EngineSetup& engine) : engine_(engine) {
    ws.WriteStandardConnection(service.endpoint(), engine.connection);
  }
  // Registers one run in the test service, with times, name and resources taken from the setup;
  // the caller varies the id and the state. The default matches the `Running` that the status and
  // detail outputs expect. The setup's `run` must not be empty.
  void FixedRun(const std::string& id, const std::string& state = "Running") {
    service.Admin("POST", "/admin/run", Fill(engine_.run, {{"ID", id}, {"STATE", state}}));
  }
  // The log record `back` places from the end, or "<none>".
  std::string LogFromEnd(std::size_t back) const {
    // `back` counts from 1: with five records, 1 gives `log[4]` and 2 gives `log[3]`. Callers must
    // not pass 0, which would index one past the end. A log that is too short yields a text that
    // matches no expected record, so the comparison fails with a readable message.
    auto log = ws.Log();
    return log.size() < back ? "<none>" : log[log.size() - back];
  }

  // Declared before `ws`, so the service is constructed first and destroyed last, and the
  // workspace does not outlive the service its connection file names.
  Service service;
  Workspace ws;

 private:
  // A reference, not a copy: the setup must outlive the stage. The setups are namespace-scope
  // constants, which do.
  const EngineSetup& engine_;
};

// The request body every engine's call carries before its own fields.
std::string Call(const std::string& action, const std::string& fields) {
  // The result is compared with the sent body as text, so the order of the fields counts. `fields`
  // must be empty or start with its own comma: `,"MaxResults":5` ends the body in
  // `"WorkspaceId":"ws-e2e","MaxResults":5}`, and an empty one closes it right after the
  // workspace.
  return R"({"Action":")" + action +
         R"(","Version":"2024-08-14","Region":"cn-e2e-1","WorkspaceId":"ws-e2e")" + fields + "}";
}

// Whether the text is the expected one, or begins with it when `whole` is false.
::testing::AssertionResult Shows(const std::string& text, const std::string& expected, bool whole) {
  // Searching backwards from position 0 can match at the very start and nowhere else, so this is a
  // test for a beginning that does not scan the rest of the text.
  if (whole ? text == expected : text.rfind(expected, 0) == 0) {
    return ::testing::AssertionSuccess();
  }
  // Prints both texts in full rather than a bare false, since the expected outputs are tables
  // whose differences are often in the padding.
  return ::testing::AssertionFailure()
         << (whole ? "expected:\n" : "expected a beginning:\n") << expected << "\nactual:\n"
         << text;
}

// A case shows as its name in test names and failure reports.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  // GoogleTest accepts letters, digits and underscores here and needs each name to be unique
  // within its suite, which is why the cases are called `spark_zero` or `flink_empty` and not
  // written with spaces or dashes.
  return info.param.name;
}

// ---- the workspace report ----

struct WorkspaceCase {
  std::string name;
  // Borrowed: the tables point at the setups above, so cases can be copied by GoogleTest without
  // copying the run templates.
  const EngineSetup* engine;
  std::vector<std::string> shows;  // lines or pieces of the report, beside the common ones
};

// GoogleTest finds this overload through the argument's type when it prints a parameter. Without
// it a struct like this would be shown as raw bytes. The same holds for the other case types
// below.
void PrintTo(const WorkspaceCase& c, std::ostream* os) { *os << c.name; }

// Holds no state: the service and workspace are built in the test body, since they depend on the
// case's engine. The other fixtures follow the same pattern.
class WorkspaceReportE2E : public ::testing::TestWithParam<WorkspaceCase> {};

TEST_P(WorkspaceReportE2E, PrintsTheReport) {
  const auto& c = GetParam();
  EngineStage stage(*c.engine);
  auto r = stage.ws.Submit({"--detail-workspace"});
  // Stops the test here on failure, so a run that printed no report gives one message instead of
  // one for every missing piece.
  ASSERT_EQ(r.status, 0) << r.out;
  // Compared as a beginning because the report goes on after the code 0; the parts of it that
  // matter are looked up one by one below.
  EXPECT_TRUE(Shows(r.out,
                    "正在执行【DETAIL-WORKSPACE】操作...\nDetail Workspace: 【ws-e2e】\n"
                    "result:  &{0  ",
                    false));
  // Built here and not in the case table because the endpoint is known once the service runs. The
  // expected history address says `engine=spark` for the Flink and Ray cases as well.
  std::vector<std::string> shows{
      "\n WorkspaceID   | ws-e2e ",
      "\n History地址   | " + stage.service.endpoint() + "/ui/?workspace=ws-e2e&engine=spark \n"};
  shows.insert(shows.end(), c.shows.begin(), c.shows.end());
  for (const auto& piece : shows) EXPECT_NE(r.out.find(piece), std::string::npos) << piece;
  // The three engines send the same action for this report, with no fields of their own, so one
  // expected body serves all cases.
  EXPECT_EQ(stage.service.LastBody(), Call("DetailWorkspace", ""));
}

// Spark alone has an extra piece to look for; the Flink and Ray cases check that the common lines
// appear under those engines too.
INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceReportE2E,
                         ::testing::Values(WorkspaceCase{"spark", &kSparkSetup, {" spark ****** "}},
                                           WorkspaceCase{"flink", &kFlinkSetup, {}},
                                           WorkspaceCase{"ray", &kRaySetup, {}}),
                         CaseName<WorkspaceCase>);

// ---- status and detail ----

struct DetailCase {
  std::string name;
  const EngineSetup* engine;
  // Also part of the expected tables, so changing it means changing the `detail` and `logged`
  // texts and perhaps their column padding.
  std::string id;
  std::string get_action;  // the action both calls send
  // Compared exactly, padding included. A Chinese character counts as two columns: the longest
  // Spark label, `GPU最大资源占用`, is 3 + 6 × 2 = 15 wide, and a space on each side gives the rule's 17
  // dashes. Flink has no GPU row, so its longest label is 14 wide and its rule has 16.
  std::string detail;      // the detail output after its two heading lines
  std::string logged;      // the last log record, the request id masked as "<rq>"; empty: none
};

void PrintTo(const DetailCase& c, std::ostream* os) { *os << c.name; }

class StatusAndDetailE2E : public ::testing::TestWithParam<DetailCase> {};

// Status and detail run against the same registered run. Both fetch it with the same action and
// body and differ in what they print, so the request is checked after each of them.
TEST_P(StatusAndDetailE2E, PrintTheRun) {
  const auto& c = GetParam();
  EngineStage stage(*c.engine);
  stage.FixedRun(c.id);
  auto status = stage.ws.Submit({"--status", c.id});
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.out,
            "正在执行【STATUS】操作...\nGet JobRunId: 【" + c.id + "】 Status: 【Running】\n");
  // Must be read before the detail call, which sends a request of its own and replaces the last
  // body.
  EXPECT_EQ(stage.service.LastBody(), Call(c.get_action, R"(,"JobRunId":")" + c.id + "\""));

  auto detail = stage.ws.Submit({"--detail", c.id});
  EXPECT_EQ(detail.status, 0);
  EXPECT_EQ(detail.out,
            "正在执行【DETAIL】操作...\nDetail JobRunId: 【" + c.id + "】\n" + c.detail);
  EXPECT_EQ(stage.service.LastBody(), Call(c.get_action, R"(,"JobRunId":")" + c.id + "\""));
  // Spark's case leaves `logged` empty and skips this check. For the others the record is the last
  // one after the detail call. Its request id changes from run to run, so the pattern takes the
  // non-space text after `&{0  ` and puts `<rq>` there: `&{0  abc {jr-f1` becomes `&{0  <rq>
  // {jr-f1`.
  if (!c.logged.empty()) {
    EXPECT_EQ(e2e::ReplaceMatches(stage.LogFromEnd(1), "&\\{0  [^ ]+ ", "&{0  <rq> "), c.logged);
  }
}

// The parameters are printed with unset fields included, but lists differ: Spark and Ray show an
// unset list as `null`, while Flink leaves the key out, although its log record shows such lists
// as `[]`. In the log records an empty text leaves just its separators, hence the two spaces after
// `Running`, where the record has an empty field before the submit time.
INSTANTIATE_TEST_SUITE_P(
    Engines, StatusAndDetailE2E,
    ::testing::Values(
        DetailCase{"spark", &kSparkSetup, "jr-e2e-1", "GetJobRun",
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
                   R"({"Name":"pi","SparkDriverCores":1,"SparkDriverMemory":"",)"
                   R"("SparkExecutorCores":0,"SparkExecutorMemory":"","SparkNumExecutors":0,)"
                   R"("Class":"","AppResource":"","ExtraArgs":null,"Conf":null,"Jars":null,)"
                   R"("Files":null,"PyFiles":null,"Archives":null,"Packages":null,)"
                   R"("CacheFile":null,"Image":"","ProxyUser":"","Params":null,)"
                   R"("HighPriority":false})"
                   "\n",
                   ""},
        DetailCase{"flink", &kFlinkSetup, "jr-f1", "GetFlinkJobRun",
                   " 属性           | 值                  \n"
                   "----------------+---------------------\n"
                   " 作业ID         | jr-f1               \n"
                   " 作业名称       | wordcount           \n"
                   " WorkSpace      | ws-e2e              \n"
                   " 状态           | Running             \n"
                   " 提交时间       | 2026-12-15 08:00:00 \n"
                   " 开始时间       | 2026-12-15 08:00:02 \n"
                   " 结束时间       |                     \n"
                   " WebUi地址      | http://ui/jr-f1     \n"
                   " FlinkLog地址   | http://ui/jr-f1#log \n"
                   " 版本           | v1_19               \n"
                   " CU最大资源占用 | 3                   \n"
                   "  提交参数  |  "
                   R"({"Name":"wordcount","Image":"","UpgradeMode":"","JobCores":1,)"
                   R"("JobMemory":"2g","TaskCores":2,"TaskMemory":"4g","NumTasks":3,)"
                   R"("Parallelism":0,"NumberOfTaskSlots":0,"FlinkConf":["a=\u003cb\u003e"],)"
                   R"("EntryClass":"org.Main"})"
                   "\n",
                   "[I] result: &{0  <rq> {jr-f1 ws-e2e wordcount Running  2026-12-15 08:00:00 "
                   "2026-12-15 08:00:02  0 http://ui/jr-f1 http://ui/jr-f1#log v1_19 "
                   "{wordcount   1 2g 2 4g 3 0 0 [a=<b>] [] org.Main  [] } 3}}"},
        DetailCase{"ray", &kRaySetup, "jr-r1", "GetRayJobRun",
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
                   R"("RayWorkerMemory":"","RayWorkerNum":0,"RayWorkerGpus":0,)"
                   R"("EntrypointCmd":"","EntrypointResource":"",)"
                   R"("RuntimeEnv":"a\u003cb\u0026c\u003ed","Conf":null,"Image":"",)"
                   R"("JuiceFs":"","MountPath":"","HighPriority":false})"
                   "\n",
                   "[I] result: &{0  <rq> {jr-r1 ws-e2e train Running  2026-12-15 08:00:00 "
                   "2026-12-15 08:00:02  0 http://ui/jr-r1 http://ui/jr-r1/log 2.30.0 "
                   "{train 1  0  0 0   a<b&c>d []    false} 6 0}}"}),
    CaseName<DetailCase>);

// ---- kill ----

struct KillCase {
  std::string name;
  const EngineSetup* engine;
  // Joined by a comma into one `--kill` argument. Both are registered as running first, so the
  // request is accepted as a whole.
  std::string first, second;  // two runs, killed in one request
  std::string cancel_action;
  std::string job_type;
  // Split at each comma with empty pieces kept: `jr-a,,` is three pieces, `jr-a` and two empty
  // ones, and so three entries in the request.
  std::string refused;       // a list with an empty piece, which the service refuses
  // The own fields of the request, in the form Call takes. An empty piece has no `JobRunId` key at
  // all, rather than one with an empty value.
  std::string refused_body;  // what that list sends
  // Spark words this record differently from Flink and Ray: an `[I]` record that repeats the list,
  // against an `[E]` record with the result code.
  std::string refused_log;   // the log record before the last after the refusal
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KillE2E : public ::testing::TestWithParam<KillCase> {};

// First a list that succeeds, then one that is refused, on the same stage. The order matters to
// the log check at the end, which counts back from the refusal.
TEST_P(KillE2E, SeveralRunsInOneRequest) {
  const auto& c = GetParam();
  EngineStage stage(*c.engine);
  stage.FixedRun(c.first);
  stage.FixedRun(c.second);
  const std::string both = c.first + "," + c.second;
  auto r = stage.ws.Submit({"--kill", both});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "正在执行【KILL】操作...\nKill JobRunId: 【" + both + "】 Success\n");
  // One body with both runs in the order given shows that the list went out as a single request
  // and that each entry carries its own job type.
  EXPECT_EQ(stage.service.LastBody(),
            Call(c.cancel_action, R"(,"JobRunIds":[{"JobRunId":")" + c.first + R"(","JobType":")" +
                                      c.job_type + R"("},{"JobRunId":")" + c.second +
                                      R"(","JobType":")" + c.job_type + R"("}])"));
  // Asks about the second run, since a kill that handled just the head of the list would leave
  // this one running.
  auto status = stage.ws.Submit({"--status", c.second});
  EXPECT_EQ(status.out, "正在执行【STATUS】操作...\nGet JobRunId: 【" + c.second +
                            "】 Status: 【Cancelled】\n");

  // The first run was cancelled above, yet the message ends in an empty id: what the service
  // refuses is the empty piece, not the run that has already ended.
  auto refused = stage.ws.Submit({"--kill", c.refused});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out,
            "正在执行【KILL】操作...\n执行【KILL】失败，错误信息：job run not found: \n");
  EXPECT_EQ(stage.service.LastBody(), Call(c.cancel_action, c.refused_body));
  // The refusal leaves one more record after this one, so the record wanted is the second from the
  // end.
  EXPECT_EQ(stage.LogFromEnd(2), c.refused_log);
}

// The Spark and Flink lists end in empty pieces, and the Ray list has its empty piece in the
// middle, so both positions are covered. The entries after an empty piece must still be sent.
INSTANTIATE_TEST_SUITE_P(
    Engines, KillE2E,
    ::testing::Values(
        KillCase{"spark", &kSparkSetup, "jr-a", "jr-b", "CancelJobRun", "spark", "jr-a,,",
                 R"(,"JobRunIds":[{"JobRunId":"jr-a","JobType":"spark"},{"JobType":"spark"},)"
                 R"({"JobType":"spark"}])",
                 "[I] Kill JobRunId: 【jr-a,,】 Failed, Reason:【job run not found: 】"},
        KillCase{"flink", &kFlinkSetup, "jr-a", "jr-b", "CancelFlinkJobRun", "flink", "jr-a,,",
                 R"(,"JobRunIds":[{"JobRunId":"jr-a","JobType":"flink"},{"JobType":"flink"},)"
                 R"({"JobType":"flink"}])",
                 "[E] result code: 404, message: job run not found: "},
        // An empty piece goes as a run of JobType alone; the service knows no such run and
        // the refusal is the run's failure.
        KillCase{"ray", &kRaySetup, "jr-k1", "jr-k2", "CancelRayJobRun", "ray", "jr-k1,,jr-k2",
                 R"(,"JobRunIds":[{"JobRunId":"jr-k1","JobType":"ray"},)"
                 R"({"JobType":"ray"},{"JobRunId":"jr-k2","JobType":"ray"}])",
                 "[E] result code: 404, message: job run not found: "}),
    CaseName<KillCase>);

// ---- list ----

struct ListCase {
  std::string name;
  const EngineSetup* engine;
  // Posted in this order before the client runs. The path is part of the seed because sync jobs
  // are registered under `/admin/sync-job` and job runs under `/admin/run`.
  std::vector<std::pair<std::string, std::string>> seeds;  // admin path, record
  std::vector<std::string> args;
  // The whole standard output, headings and column padding included.
  std::string out;
  // The whole request body, which shows how the count on the command line was passed on; the
  // printed heading cannot show that a count of 0 was left out.
  std::string body;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListE2E : public ::testing::TestWithParam<ListCase> {};

// Seeds the service, runs one list command and compares the output and request completely. The
// stage registers nothing by itself, so the table holds exactly the seeded records; `flink_empty`
// depends on this.
TEST_P(ListE2E, ShowsTheTable) {
  const auto& c = GetParam();
  EngineStage stage(*c.engine);
  for (const auto& [path, record] : c.seeds) stage.service.Admin("POST", path, record);
  auto r = stage.ws.Submit(c.args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(stage.service.LastBody(), c.body);
}

// Fills the same template as EngineStage::FixedRun but returns the request instead of sending it,
// because the case tables are built when no service is running yet. The two should stay in step.
std::pair<std::string, std::string> SeedRun(const EngineSetup& engine, const std::string& id,
                                            const std::string& state) {
  return {"/admin/run", Fill(engine.run, {{"ID", id}, {"STATE", state}})};
}

// Shared by the Spark cases with counts 5 and 0. A column is as wide as its widest cell, the
// dashes included: `ResourceUsage` has 13 characters but its rule has 14, so the header gets an
// extra space. The `spark-l1` in the AppId column is not in the seed, which gives just the id
// `jr-l1`.
const std::string kSparkListed =
    "ID   |AppId    |AppName  |AppStatus |JobRunId |SubmitTime          |"
    "StartTime           |EndTime |ReleaseVersion |ResourceUsage  |GpuResourceUsage |\n"
    "---- |-----    |-------- |-------   |-------- |---------           |"
    "----------          |------  |-------------- |-------------- |--------------   |\n"
    "1    |spark-l1 |pi       |Succeeded |jr-l1    |2026-12-15 08:00:00 |"
    "2026-12-15 08:00:02 |        |3.4.3          |4              |0                |\n";

// Flink has one JobId column where Spark shows AppId and JobRunId, and no GPU column. `wordcount`
// is 9 characters long and widens the name column beyond its header and dashes.
const std::string kFlinkListed =
    "ID   |JobId |JobName   |AppStatus |SubmitTime          |StartTime           |"
    "EndTime |ReleaseVersion |ResourceUsage  |\n"
    "---- |----- |--------  |-------   |---------           |----------          |"
    "------  |-------------- |-------------- |\n"
    "1    |jr-l1 |wordcount |Succeeded |2026-12-15 08:00:00 |2026-12-15 08:00:02 |"
    "        |v1_19          |3              |\n";

// The first job sets every column of the table. The second leaves out `ToZo7` and `StoppedAt`,
// which must then show as `false` and as blanks. Their ids differ in length too, so the padding of
// the first column is exercised.
const std::vector<std::pair<std::string, std::string>> kSyncJobs{
    {"/admin/sync-job",
     R"({"WorkspaceId":"ws-e2e","JobId":"sync-a1","JuiceFsName":"vol-s","JuiceFsPath":"/a/",)"
     R"("Zo7Url":"b.h/a/","ToZo7":true,"Status":"Finished","CreatedAt":"2026-01-02 03:04:05",)"
     R"("StoppedAt":"2026-01-02 03:14:05"})"},
    {"/admin/sync-job",
     R"({"WorkspaceId":"ws-e2e","JobId":"sync-b22","JuiceFsName":"vol-s","JuiceFsPath":"/b",)"
     R"("Zo7Url":"bucket.h/b","Status":"Running","CreatedAt":"2026-01-02 04:00:00"})"}};

// The reverse of the seeding order: `sync-b22`, created at 04:00:00, stands above `sync-a1`,
// created at 03:04:05.
const std::string kSyncListed =
    "JobId    |Zo7Url     |ToZo7 |Name  |SubPath |Status   |CreatedAt           |StoppedAt         "
    "  |\n"
    "-----    |------     |----- |----  |------- |------   |---------           |---------         "
    "  |\n"
    "sync-b22 |bucket.h/b |false |vol-s |/b      |Running  |2026-01-02 04:00:00 |                  "
    "  |\n"
    "sync-a1  |b.h/a/     |true  |vol-s |/a/     |Finished |2026-01-02 03:04:05 |2026-01-02 "
    "03:14:05 |\n";

// How the count travels: 5 is sent as `MaxResults` 5; no count becomes 10 in both the heading and
// the request; 0 appears in the heading but is left out of a job-run engine's request. With no
// runs the header and the dashes are still printed. For the sync engine, a count of 0 still lists
// both seeded jobs.
INSTANTIATE_TEST_SUITE_P(
    Engines, ListE2E,
    ::testing::Values(
        ListCase{
            "spark",
            &kSparkSetup,
            {SeedRun(kSparkSetup, "jr-l1", "Succeeded")},
            {"--list", "5"},
            "正在执行【LIST】操作...\nTotal Application Num: 【1】, List : 【5】\n" + kSparkListed,
            Call("ListJobRuns", R"(,"MaxResults":5)")},
        // No count: the service's own.
        ListCase{
            "spark_zero",
            &kSparkSetup,
            {SeedRun(kSparkSetup, "jr-l1", "Succeeded")},
            {"--list", "0"},
            "正在执行【LIST】操作...\nTotal Application Num: 【1】, List : 【0】\n" + kSparkListed,
            Call("ListJobRuns", "")},
        ListCase{"flink_empty",
                 &kFlinkSetup,
                 {},
                 {"--list"},
                 "正在执行【LIST】操作...\n"
                 "Total Application Num: 【0】, List : 【10】\n"
                 "ID   |JobId |JobName  |AppStatus |SubmitTime |StartTime  |EndTime "
                 "|ReleaseVersion |ResourceUsage  |\n"
                 "---- |----- |-------- |-------   |---------  |---------- |------  "
                 "|-------------- |-------------- |\n",
                 Call("ListFlinkJobRuns", R"(,"MaxResults":10)")},
        ListCase{
            "flink",
            &kFlinkSetup,
            {SeedRun(kFlinkSetup, "jr-l1", "Succeeded")},
            {"--list", "5"},
            "正在执行【LIST】操作...\nTotal Application Num: 【1】, List : 【5】\n" + kFlinkListed,
            Call("ListFlinkJobRuns", R"(,"MaxResults":5)")},
        ListCase{
            "flink_zero",
            &kFlinkSetup,
            {SeedRun(kFlinkSetup, "jr-l1", "Succeeded")},
            {"--list", "0"},
            "正在执行【LIST】操作...\nTotal Application Num: 【1】, List : 【0】\n" + kFlinkListed,
            Call("ListFlinkJobRuns", "")},
        // A negative count goes unchanged.
        ListCase{"ray_negative",
                 &kRaySetup,
                 {SeedRun(kRaySetup, "jr-l1", "Running")},
                 {"--list", "-3"},
                 "正在执行【LIST】操作...\n"
                 "Total Application Num: 【1】, List : 【-3】\n"
                 "ID   |JobId |JobName  |AppStatus |SubmitTime          |StartTime           |"
                 "EndTime |ReleaseVersion |ResourceUsage  |GpuResourceUsage |\n"
                 "---- |----- |-------- |-------   |---------           |----------          |"
                 "------  |-------------- |-------------- |--------------   |\n"
                 "1    |jr-l1 |train    |Running   |2026-12-15 08:00:00 |2026-12-15 08:00:02 |"
                 "        |2.30.0         |6              |0                |\n",
                 Call("ListRayJobRuns", R"(,"MaxResults":-3)")},
        ListCase{"sync",
                 &kJuiceFsSetup,
                 kSyncJobs,
                 {"--engine", "sync", "--list", "5"},
                 "正在执行【LIST】操作...\nRecent [5] velk sync jobs:\n" + kSyncListed,
                 Call("ListJuiceFsSyncJob", R"(,"MaxResults":5)")},
        // Unlike the job-run engines, the sync engine sends a zero count.
        ListCase{"sync_zero",
                 &kJuiceFsSetup,
                 kSyncJobs,
                 {"--engine", "sync", "--list", "0"},
                 "正在执行【LIST】操作...\nRecent [0] velk sync jobs:\n" + kSyncListed,
                 Call("ListJuiceFsSyncJob", R"(,"MaxResults":0)")}),
    CaseName<ListCase>);
// ---- the service's faults ----

// The secrets the volume and sync tests hand the client; none may ever be shown or logged.
constexpr const char* kFaultVolumeToken = "vol-token-secret-1";
// Each secret has its own value, so a failed search tells which option's value got out.
constexpr const char* kFaultSyncToken = "sync-token-secret-2";
constexpr const char* kFaultZo7Secret = "zo7-secret-key-3";
// The page the `html500` fault answers with. Several cases compare complete outputs that contain
// it, so it must equal the service's page to the letter.
const std::string kErrorPage = "<html><body><h1>500 Internal Server Error</h1></body></html>";
// Enough options for the Ray client to send its submission, so that the case meets the service's
// fault and not an argument error.
const std::vector<std::string> kRaySubmission{"--head-cores",   "1", "--head-memory",   "1g",
                                              "--worker-cores", "1", "--worker-memory", "1g",
                                              "--num-workers",  "1"};

// Every way the service can answer wrongly ends in one red line and exit status 1, with no
// secret on the console or in the log.
struct FaultCase {
  // The cases below fill these fields by position and leave out the tail, so a new field belongs
  // at the end, with a default value.
  std::string name;
  const EngineSetup* engine;
  // Must be the action that `args` leads to; a fault set on another one would leave the command to
  // succeed.
  std::string action;  // the service action that goes wrong
  // JSON fields without the enclosing braces, in the form Service::Fault takes them.
  std::string fault;
  std::vector<std::string> args;
  std::string out;    // "{endpoint}" is the service's
  // Set to false where the rest of the text cannot be fixed in advance, such as the network error
  // after `Post "{endpoint}": ` or the remains of a damaged answer.
  bool whole = true;  // false: the output begins with `out`
  std::vector<std::string> out_has = {};
  // Counted as in LogFromEnd, where 1 is the last record. The position depends on the engine and
  // on the kind of failure, so each case states its own.
  std::size_t log_back = 0;  // which log record from the end to check; 0: none
  std::string logged = {};   // "{endpoint}" is the service's
  bool logged_whole = true;
  // The default covers answers that came but were wrong, and also a closed connection on a call
  // that reads, as in `spark_close` and `ray_close_list`.
  int status = 1;  // 4: a submission sent whose answer never came
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ServiceFaultE2E : public ::testing::TestWithParam<FaultCase> {};

// Sets one fault, runs one command, then checks the exit status, the output, optionally one log
// record, and last that no secret is in either place.
TEST_P(ServiceFaultE2E, OneRedLine) {
  const auto& c = GetParam();
  EngineStage stage(*c.engine);
  // The run has to exist, so that a failing `--status jr-f` is due to the fault and not to an
  // unknown id. The volume and sync setup has no run template and nothing to register.
  if (!c.engine->run.empty()) stage.FixedRun("jr-f");
  stage.service.Fault(c.action, c.fault);
  auto r = stage.ws.Submit(c.args);
  EXPECT_EQ(r.status, c.status);
  // The port is not known when the case table is built, so the expected texts carry a placeholder
  // that is filled in here.
  const std::map<std::string, std::string> endpoint{{"endpoint", stage.service.endpoint()}};
  EXPECT_TRUE(Shows(r.out, Fill(c.out, endpoint), c.whole));
  for (const auto& piece : c.out_has) EXPECT_NE(r.out.find(piece), std::string::npos) << piece;
  // The guard is needed as well as convenient: LogFromEnd does not accept 0.
  if (c.log_back > 0) {
    EXPECT_TRUE(Shows(stage.LogFromEnd(c.log_back), Fill(c.logged, endpoint), c.logged_whole));
  }
  // Read as one raw text, so the search below covers the whole file and not just the record
  // checked above.
  std::string log = e2e::ReadFile(stage.ws.work() / "log.log");
  // All four are searched for in every case, including those that pass no token, because the
  // workspace's own access key secret is in use in each run.
  for (const char* secret :
       {kFaultVolumeToken, kFaultSyncToken, kFaultZo7Secret, e2e::kAccessKeySecret}) {
    EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << " in:\n" << r.out;
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in the log";
  }
}

// The heading and the start of the failure line together; a case adds the message and, where it
// compares the whole output, the final newline.
const std::string kStatusFailed = "正在执行【STATUS】操作...\n执行【STATUS】失败，错误信息：";
// Shared by Spark and Ray, but at different depths: Spark writes two more records after it, so its
// case looks 3 back, while Ray's looks 2 back.
const std::string kNullLogged =
    "[E] convert body: null,  error: the answer is null and holds no record";

// A closed connection gives status 4 in `sync_close_submit` alone, since there a submission was
// sent and its outcome is unknown; `ray_html500_submit` got an answer, so it stays at 1.
// `velk_secret_body` leaves `log_back` at 0 and checks the log just for secrets, while `out_has`
// looks for the masked key and for the failure line further down the output.
INSTANTIATE_TEST_SUITE_P(
    Engines, ServiceFaultE2E,
    ::testing::Values(
        FaultCase{"spark_code",
                  &kSparkSetup,
                  "GetJobRun",
                  R"("mode":"code","code":5001,"message":"quota exceeded")",
                  {"--status", "jr-f"},
                  kStatusFailed + "quota exceeded\n"},
        FaultCase{"spark_html500",
                  &kSparkSetup,
                  "GetJobRun",
                  R"("mode":"html500")",
                  {"--status", "jr-f"},
                  kStatusFailed + "rsp body: " + kErrorPage + "\n"},
        FaultCase{"spark_null",
                  &kSparkSetup,
                  "GetJobRun",
                  R"("mode":"null")",
                  {"--status", "jr-f"},
                  kStatusFailed + "rsp body: null\n",
                  true,
                  {},
                  3,
                  kNullLogged},
        FaultCase{"spark_truncated",
                  &kSparkSetup,
                  "GetJobRun",
                  R"("mode":"truncated")",
                  {"--status", "jr-f"},
                  kStatusFailed + "rsp body: {",
                  false,
                  {},
                  3,
                  "[E] convert body: {",
                  false},
        FaultCase{"spark_wrongtype",
                  &kSparkSetup,
                  "GetJobRun",
                  R"("mode":"wrongtype")",
                  {"--status", "jr-f"},
                  kStatusFailed + "rsp body: {",
                  false,
                  {},
                  3,
                  "[E] convert body: {",
                  false},
        FaultCase{"spark_close",
                  &kSparkSetup,
                  "GetJobRun",
                  R"("mode":"close")",
                  {"--status", "jr-f"},
                  kStatusFailed + "Post \"{endpoint}\": ",
                  false,
                  {},
                  2,
                  "[E] Failed to get job run: Post \"{endpoint}\": ",
                  false},
        FaultCase{"flink_close",
                  &kFlinkSetup,
                  "GetFlinkJobRun",
                  R"("mode":"close")",
                  {"--status", "jr-f"},
                  kStatusFailed + "Post \"{endpoint}\": ",
                  false,
                  {},
                  2,
                  "[E] call api error: Post \"{endpoint}\": ",
                  false},
        FaultCase{"ray_code",
                  &kRaySetup,
                  "GetRayJobRun",
                  R"("mode":"code","code":5001,"message":"quota exceeded")",
                  {"--status", "jr-f"},
                  kStatusFailed + "quota exceeded\n"},
        FaultCase{"ray_null",
                  &kRaySetup,
                  "GetRayJobRun",
                  R"("mode":"null")",
                  {"--status", "jr-f"},
                  kStatusFailed + "rsp body: null\n",
                  true,
                  {},
                  2,
                  kNullLogged},
        // The raw answer is shown before it is judged.
        FaultCase{"ray_html500_submit", &kRaySetup, "StartRayJobRun", R"("mode":"html500")",
                  kRaySubmission,
                  "正在执行【SUBMIT】操作...\nbody:  " + kErrorPage +
                      "\n执行【SUBMIT】失败，错误信息：rsp body: " + kErrorPage + "\n"},
        FaultCase{"ray_close_list",
                  &kRaySetup,
                  "ListRayJobRuns",
                  R"("mode":"close")",
                  {"--list"},
                  "正在执行【LIST】操作...\n执行【LIST】失败，错误信息：Post \"{endpoint}\": ",
                  false,
                  {},
                  2,
                  "[E] call api error: Post \"{endpoint}\": ",
                  false},
        FaultCase{"velk_code",
                  &kJuiceFsSetup,
                  "ListJuiceFs",
                  R"("mode":"code","code":5001,"message":"quota exceeded")",
                  {"--engine", "velk", "--list"},
                  "正在执行【LIST】操作...\n执行【LIST】失败，错误信息：quota exceeded\n"},
        FaultCase{
            "sync_html500",
            &kJuiceFsSetup,
            "ListJuiceFsSyncJob",
            R"("mode":"html500")",
            {"--engine", "sync", "--list"},
            "正在执行【LIST】操作...\n执行【LIST】失败，错误信息：rsp body: " + kErrorPage + "\n",
            true,
            {},
            2,
            "[E] convert body: " + kErrorPage + ",  error: ",
            false},
        // A cut answer with secrets in it: shown masked, and the run fails.
        FaultCase{
            "velk_secret_body",
            &kJuiceFsSetup,
            "CreateJuiceFs",
            R"("mode":"secret-body")",
            {"--engine", "velk", "--name", "v", "--token", kFaultVolumeToken, "--sub-path", "/d"},
            "正在执行【SUBMIT】操作...\nbody:  {\"Code\":0,",
            false,
            {R"("AccessKeySecret":"******")", "执行【SUBMIT】失败，错误信息：rsp body: {"}},
        FaultCase{"sync_close_submit",
                  &kJuiceFsSetup,
                  "CreateJuiceFsJob",
                  R"("mode":"close")",
                  {"--engine", "sync", "--name", "v", "--token", kFaultSyncToken, "--sub-path",
                   "/d", "--zo7-url", "b.h/d", "--zo7-secret-key", kFaultZo7Secret},
                  "正在执行【SUBMIT】操作...\n执行【SUBMIT】失败，错误信息：Post \"{endpoint}\": ",
                  false,
                  {},
                  2,
                  "[E] call api error: Post \"{endpoint}\": ",
                  false,
                  4}),
    CaseName<FaultCase>);

}  // namespace
