// Shared volumes ("velk") and sync jobs ("sync") end to end: cumulane-submit against
// cumulane-service, with every run checked for secrets on the console and in the log. Their
// list and fault cases are with the other engines' in engines_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::RunResult;
using e2e::Service;
using e2e::Workspace;

// The secrets these tests put on command lines or into seeded volumes. Run() searches for their
// literal text, so the values are long and unlike other output; short tokens used in some cases,
// such as "t" and "wrong", are not searched for.
constexpr const char* kVolumeToken = "vol-token-secret-1";
constexpr const char* kSyncToken = "sync-token-secret-2";
constexpr const char* kZo7Secret = "zo7-secret-key-3";

// The body and the request id of one request the service received.
struct Received {
  // As the service's journal holds it: the expected bodies below have "******" in place of secret
  // values.
  std::string body;
  // Comes from a request header. Tests splice it into the expected answer as RequestId, which ties
  // the printed answer to this very request.
  std::string request_id;
};
Received Parse(const std::string& entry) {
  return {e2e::BodyOf(entry), e2e::JsonAt(entry, "/headers/x-qzv-request-id")};
}

// The value of a string key in a printed answer.
std::string ValueOf(const std::string& text, const std::string& key) {
  // The pattern takes everything up to the next double quote, so a value with an escaped quote
  // would be cut there. The key goes into the pattern unescaped and must hold no regex characters.
  return e2e::Capture(text, "\"" + key + "\":\"([^\"]*)\"");
}

// GoogleTest builds a new fixture for each test, so volumes, jobs, the request journal and the log
// do not carry over between tests. Within one test they do, and later steps build on earlier ones.
class JuiceFsE2E : public ::testing::Test {
 protected:
  JuiceFsE2E() { ws.WriteStandardConnection(service.endpoint()); }

  // Every run: no secret on the console or in the log, whatever the run did.
  RunResult Run(const std::vector<std::string>& args) {
    // The log is read after the run has ended. It also holds the records of earlier runs in the
    // same test, so a secret that got in earlier is reported again here.
    RunResult r = ws.Submit(args);
    std::string log = e2e::ReadFile(ws.work() / "log.log");
    // EXPECT rather than ASSERT: a fatal assertion cannot be used in a function that returns a
    // value, and this way one run reports all the secrets it shows. The harness's own
    // kAccessKeySecret is searched for too, although no command line here carries it.
    for (const char* secret : {kVolumeToken, kSyncToken, kZo7Secret, e2e::kAccessKeySecret}) {
      EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << " in:\n" << r.out;
      EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in the log";
    }
    return r;
  }

  // The newest request of the whole test, not necessarily of the last run: after a run that sent
  // nothing this still gives the earlier one. With no request at all it gives empty strings, so a
  // comparison fails instead of back() being called on an empty vector.
  Received Last() {
    auto requests = service.Requests();
    if (requests.empty()) return {};
    return Parse(requests.back());
  }

  // Seeds a volume directly in the service, without a client run. The fields are bare JSON members
  // without braces and must not be empty, because the text before them ends in a comma.
  void Volume(const std::string& fields) {
    service.Admin("POST", "/admin/volume", R"({"WorkspaceId":"ws-e2e",)" + fields + "}");
  }

  // Declared before ws, so it is built first and destroyed last; the constructor needs its
  // endpoint for the connection file.
  Service service;
  Workspace ws;
};

// One chain of steps: the id from the creation is used in the expected table and in the deletion,
// and the last list shows what the deletion left.
TEST_F(JuiceFsE2E, CreateListAndDeleteVolumes) {
  // This volume gets no token, so its Token cell in the list is blank, while that of vol-a shows
  // the mask.
  Volume(R"("JuiceFsId":"jfs-fixed","Name":"shared","PathPattern":"/s","StorageSize":"1Ti")");
  auto created = Run({"--engine", "velk", "--name", "vol-a", "--token", kVolumeToken, "--sub-path",
                      "/data", "--storage-size", "100Gi"});
  ASSERT_EQ(created.status, 0) << created.out;
  Received sent = Last();
  EXPECT_EQ(sent.body,
            R"({"Action":"CreateJuiceFs","Version":"2024-08-14","Region":"cn-e2e-1",)"
            R"("WorkspaceId":"ws-e2e","AccessKeyId":"AKIDE2E","AccessKeySecret":"******",)"
            R"("Name":"vol-a","Token":"******","PathPattern":"/data","StorageSize":"100Gi"})");
  std::string id = ValueOf(created.out, "JuiceFsId");
  // The expected table below is padded by hand for an id of 20 characters: its VelkId column is 21
  // wide, the id plus one space. An id of another length stops the test here, with a clearer
  // message than a misaligned table.
  ASSERT_EQ(id.size(), 20u) << created.out;
  // The id and the request id are the parts that change from run to run; the rest is compared byte
  // for byte. The answer has no Token field at all, not even a masked one.
  EXPECT_EQ(created.out,
            "正在执行【SUBMIT】操作...\nbody:  "
            R"({"Code":0,"Message":"","RequestId":")" +
                sent.request_id + R"(","Data":{"JuiceFsId":")" + id +
                R"(","WorkspaceId":"ws-e2e","Name":"vol-a","PathPattern":"/data",)"
                R"("StorageSize":"100Gi","Status":"Ready"}})"
                "\n");

  // Chosen by the connection file this time.
  ws.WriteStandardConnection(service.endpoint(), "velk");
  auto listed = Run({"--list"});
  EXPECT_EQ(listed.status, 0);
  // Column widths follow the widest cell, so the masked token makes Token 7 wide, six stars and a
  // space. The new volume comes before the seeded one.
  EXPECT_EQ(listed.out,
            "正在执行【LIST】操作...\n"
            "Total JuiceFs Num: 【2】, List : 【10】\n"
            "ID   |VelkId               |Name   |Status |Token  |PathPattern |StorageSize |\n"
            "---- |-----                |-----  |-----  |-----  |----------- |----------- |\n"
            "1    |" +
                id +
                " |vol-a  |Ready  |****** |/data       |100Gi       |\n"
                "2    |jfs-fixed            |shared |Ready  |       |/s          |1Ti         |\n");
  // A bare --list asks for 10, the same number the heading shows.
  EXPECT_EQ(Last().body, R"({"Action":"ListJuiceFs","Version":"2024-08-14","Region":"cn-e2e-1",)"
                         R"("WorkspaceId":"ws-e2e","MaxResults":10})");
  EXPECT_EQ(ws.Log().back(), "[I] start list Velk");

  auto none = Run({"--list", "0"});
  EXPECT_EQ(none.status, 0);
  // A count of 0 leaves MaxResults out of the request instead of sending a zero.
  EXPECT_EQ(Last().body, R"({"Action":"ListJuiceFs","Version":"2024-08-14","Region":"cn-e2e-1",)"
                         R"("WorkspaceId":"ws-e2e"})");

  auto deleted = Run({"--delete", id});
  EXPECT_EQ(deleted.status, 0);
  sent = Last();
  EXPECT_EQ(sent.body, R"({"Action":"DeleteJuiceFs","Version":"2024-08-14","Region":"cn-e2e-1",)"
                       R"("WorkspaceId":"ws-e2e","JuiceFsId":")" +
                           id + R"("})");
  // --delete is announced as KILL, the action name that also appears in its error line.
  EXPECT_EQ(deleted.out,
            "正在执行【KILL】操作...\nbody:  "
            R"({"Code":0,"Message":"","RequestId":")" +
                sent.request_id + R"(","Data":{"JuiceFsId":")" + id + "\"}}\n");

  auto after = Run({"--list", "1"});
  // With vol-a gone, VelkId shrinks to 10 columns and Token to 6, as the widest cells are now
  // "jfs-fixed" and the Token heading.
  EXPECT_EQ(after.out,
            "正在执行【LIST】操作...\n"
            "Total JuiceFs Num: 【1】, List : 【1】\n"
            "ID   |VelkId    |Name   |Status |Token |PathPattern |StorageSize |\n"
            "---- |-----     |-----  |-----  |----- |----------- |----------- |\n"
            "1    |jfs-fixed |shared |Ready  |      |/s          |1Ti         |\n");
}

// The service's refusal of a creation or deletion shows in the printed answer and fails
// the run.
TEST_F(JuiceFsE2E, RefusedCreateAndDeleteFail) {
  // The clash is over the name alone: the creation below sends no id and has a different token and
  // path.
  Volume(R"("JuiceFsId":"jfs-taken","Name":"taken","Token":"x")");
  auto dup =
      Run({"--engine", "velk", "--name", "taken", "--token", kVolumeToken, "--sub-path", "/d"});
  EXPECT_EQ(dup.status, 1);
  std::string rid = Last().request_id;
  EXPECT_EQ(dup.out,
            "正在执行【SUBMIT】操作...\nbody:  "
            R"({"Code":409,"Message":"JuiceFs name already exists: taken","RequestId":")" +
                rid +
                R"(","Data":{}})"
                "\n执行【SUBMIT】失败，错误信息：JuiceFs name already exists: taken\n");
  auto log = ws.Log();
  // Guards the size() - 2 below, which would wrap around to a huge index on a shorter log.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2],
            "[E] result code: 409, message: JuiceFs name already exists: taken");
  EXPECT_EQ(log.back(),
            "[E] Failed to execute action: SUBMIT, err: JuiceFs name already exists: taken");

  // Several ids are one id to the service.
  auto two = Run({"--engine", "velk", "--delete", "jfs-taken,jfs-other"});
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(Last().body, R"({"Action":"DeleteJuiceFs","Version":"2024-08-14","Region":"cn-e2e-1",)"
                         R"("WorkspaceId":"ws-e2e","JuiceFsId":"jfs-taken,jfs-other"})");
  // Picks out the last line: the search starts before the final line break and so finds the one
  // ahead of the last line. For "a\nb\n" it starts at 2, finds 1, and the text from 2 on is "b\n".
  EXPECT_EQ(two.out.substr(two.out.rfind('\n', two.out.size() - 2) + 1),
            "执行【KILL】失败，错误信息：JuiceFs not found: jfs-taken,jfs-other\n");
  // rfind with position 0 can match at the very start alone, so this is a prefix test; the rest of
  // the answer holds a changing request id.
  EXPECT_EQ(two.out.rfind("正在执行【KILL】操作...\nbody:  {\"Code\":404,", 0), 0u) << two.out;
}

TEST_F(JuiceFsE2E, CreateAndListSyncJobs) {
  // A job names its volume and gives that volume's token, so a volume with a matching token has to
  // exist first.
  Volume(std::string(R"("JuiceFsId":"jfs-s","Name":"vol-s","Token":")") + kSyncToken + "\"");
  // The engine is spelled "Sync" here and "sync" below; both are accepted.
  auto created = Run({"--engine", "Sync", "--name", "vol-s", "--token", kSyncToken, "--sub-path",
                      "/voice/", "--zo7-url", "bucket.h/voice/", "--to-zo7=false"});
  ASSERT_EQ(created.status, 0) << created.out;
  Received sent = Last();
  // --to-zo7=false goes out as ToZo7 true, while the keyed run below, which leaves the option out,
  // sends false. Worker numbers that were not given are sent as 0, but the Zo7 key fields are left
  // out altogether.
  EXPECT_EQ(
      sent.body,
      R"({"Action":"CreateJuiceFsJob","Version":"2024-08-14","Region":"cn-e2e-1",)"
      R"("WorkspaceId":"ws-e2e","AccessKeyId":"AKIDE2E","AccessKeySecret":"******",)"
      R"("JuiceFsName":"vol-s","JuiceFsToken":"******","JuiceFsPath":"/voice/",)"
      R"("Zo7Url":"bucket.h/voice/","ToZo7":true,"WorkerNum":0,"WorkerCpu":0,"WorkerMem":0})");
  std::string job = ValueOf(created.out, "JobId");
  // The creation time is the service's own, so it is read from the answer and put back into the
  // expected text.
  std::string at = ValueOf(created.out, "CreatedAt");
  EXPECT_EQ(created.out,
            "正在执行【SUBMIT】操作...\nbody:  "
            R"({"Code":0,"Message":"","RequestId":")" +
                sent.request_id + R"(","Data":{"WorkspaceId":"ws-e2e","JobId":")" + job +
                R"(","JuiceFsName":"vol-s","JuiceFsPath":"/voice/","Zo7Url":"bucket.h/voice/",)"
                R"("ToZo7":true,"Status":"Running","CreatedAt":")" +
                at +
                R"(","StoppedAt":""}})"
                "\n");

  auto keyed = Run({"--engine", "sync", "--name", "vol-s", "--token", kSyncToken, "--sub-path",
                    "/v", "--zo7-url", "b.h/v", "--zo7-access-key", "zak", "--zo7-secret-key",
                    kZo7Secret, "--worker-num", "5"});
  ASSERT_EQ(keyed.status, 0) << keyed.out;
  EXPECT_EQ(Last().body,
            R"({"Action":"CreateJuiceFsJob","Version":"2024-08-14","Region":"cn-e2e-1",)"
            R"("WorkspaceId":"ws-e2e","AccessKeyId":"AKIDE2E","AccessKeySecret":"******",)"
            R"("JuiceFsName":"vol-s","JuiceFsToken":"******","JuiceFsPath":"/v",)"
            R"("Zo7Url":"b.h/v","Zo7AccessKeyId":"zak","Zo7AccessKeySecret":"******",)"
            R"("ToZo7":false,"WorkerNum":5,"WorkerCpu":0,"WorkerMem":0})");
  auto log = ws.Log();
  // Here the secrets are arguments of their own, so the mask has to fall on the argument after the
  // option. The access key "zak" stays readable.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "[I] args: [--engine sync --name vol-s --token ****** --sub-path /v "
                      "--zo7-url b.h/v --zo7-access-key zak --zo7-secret-key ****** "
                      "--worker-num 5]"),
            log.end());
  // Options are also logged one by one, a second place where the value has to be masked.
  EXPECT_NE(std::find(log.begin(), log.end(), "[D] --zo7-secret-key ******"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "[D] --token ******"), log.end());

  // A token that is not the volume's: refused after the answer is shown.
  auto wrong = Run({"--engine", "sync", "--name", "vol-s", "--token", "wrong", "--sub-path", "/v",
                    "--zo7-url", "b.h/v"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.out.rfind("正在执行【SUBMIT】操作...\nbody:  {\"Code\":404,", 0), 0u)
      << wrong.out;
  EXPECT_NE(wrong.out.find("\n执行【SUBMIT】失败，错误信息：JuiceFsToken does not match the token "
                           "of JuiceFs vol-s\n"),
            std::string::npos)
      << wrong.out;

  // Both jobs run for a while, then finish.
  auto running = Run({"--engine", "sync", "--list"});
  EXPECT_EQ(running.status, 0);
  EXPECT_EQ(running.out.rfind("正在执行【LIST】操作...\nRecent [10] velk sync jobs:\n", 0), 0u);
  // The leading line break ties the job id to the start of a row. The comparison ends after the
  // status, so columns further right are not checked.
  EXPECT_NE(running.out.find("\n" + job + " |bucket.h/voice/ |true  |vol-s |/voice/ |Running |"),
            std::string::npos)
      << running.out;
  // Moves the service's clock one hour ahead, 3,600,000 ms, so the job reaches Finished without
  // the test waiting.
  service.Admin("POST", "/admin/clock", R"({"advance_ms":3600000})");
  auto finished = Run({"--engine", "sync", "--list"});
  EXPECT_NE(finished.out.find("\n" + job + " |bucket.h/voice/ |true  |vol-s |/voice/ |Finished |"),
            std::string::npos)
      << finished.out;
  EXPECT_EQ(ws.Log().back(), "[I] start list Velk sync jobs");
}

// What the user sees when the command line is refused: the red line, the help text when
// scanning failed, the capitalised log record, exit status 1, and nothing sent.
TEST_F(JuiceFsE2E, RefusedCommandLines) {
  const std::string velk_help = e2e::EngineHelp("velk") + "\n";
  const std::string sync_help = e2e::EngineHelp("sync") + "\n";
  const std::vector<std::string> sync{"--engine", "sync"};
  // Takes head by value and returns the extended copy, so the shared lists stay unchanged and
  // calls can be nested.
  auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // Everything a sync job requires except --sub-path. The URL has no slash at its end, so adding
  // "--sub-path /x/" gives one half of the slash mismatch; the reverse is spelled out in the
  // table.
  const std::vector<std::string> all{"--token", "t", "--name", "n", "--zo7-url", "b.h/x"};
  const std::string slash_log =
      "[E] Invalid value for option: --sub-path or --zo7-url, must both have or not have / at "
      "the end";
  const std::string slash_error =
      "invalid value for option: --sub-path or --zo7-url, must both have or not have / at the end";
  // The sync rows also fix the order in which missing options are reported: --token, --name,
  // --zo7-url, then --sub-path. The row with just a token and a name lacks both of the last two
  // and is told about --zo7-url.
  struct Case {
    std::vector<std::string> args;
    // Printed after the red prefix and repeated in the final log record. For a bad number it holds
    // just the parsing failure; the option's name is in the logged record.
    std::string error;
    std::string logged;     // the record right before "Failed to parse args"
    std::string help = {};  // printed after the red line when scanning failed
  } cases[] = {
      {{"--engine", "velk", "--name", "v"},
       "missing required option: --sub-path",
       "[E] Missing required option: --sub-path"},
      {{"--engine", "velk", "--sub-path", "data"},
       "invalid value for option: --sub-path, must be a path",
       "[E] Invalid value for option: --sub-path"},
      {{"--engine", "velk", "--delete"},
       "missing required option: --sub-path",
       "[E] Missing required option: --sub-path"},
      {{"--engine", "velk", "--velk"},
       "Unknown option: --velk",
       "[I] Unknown option: --velk",
       velk_help},
      {sync, "missing required option: --token", "[E] Missing required option: --token"},
      {with(sync, {"--token", "t", "--sub-path", "/x"}), "missing required option: --name",
       "[E] Missing required option: --name"},
      {with(sync, {"--token", "t", "--name", "n"}), "missing required option: --zo7-url",
       "[E] Missing required option: --zo7-url"},
      {with(sync, all), "missing required option: --sub-path",
       "[E] Missing required option: --sub-path"},
      {with(with(sync, all), {"--sub-path", "/x/"}), slash_error, slash_log},
      {with(sync, {"--token", "t", "--name", "n", "--zo7-url", "b.h/x/", "--sub-path", "/x"}),
       slash_error, slash_log},
      {with(sync, {"--worker-num", "three"}), R"(parsing "three": invalid syntax)",
       "[E] Invalid value for option: --worker-num, must be integer", sync_help},
      {with(sync, {"--worker-num=99999999999999999999"}),
       R"(parsing "99999999999999999999": value out of range)",
       "[E] Invalid value for option: --worker-num, must be integer", sync_help},
      {with(sync, {"--zo7-region", "x"}), "Unknown option: --zo7-region",
       "[I] Unknown option: --zo7-region", sync_help},
  };
  // The cases share one workspace and its growing log, so each looks at the last two records.
  for (const auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_EQ(r.out, "参数错误：" + c.error + "\n" + c.help);
    auto log = ws.Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], c.logged);
    EXPECT_EQ(log.back(), "[E] Failed to parse args: " + c.error);
  }
  // One check after the loop covers all the cases, since the service keeps its requests for the
  // whole test and nothing else here sends one.
  EXPECT_TRUE(service.Requests().empty());
  // The cases above compare the output with whatever EngineHelp returns; this pins the length of
  // that text itself.
  EXPECT_EQ(e2e::EngineHelp("velk").size(), 268u);
}

// Known options of other engines pass: the volume engine logs each, the sync engine logs
// all but "--engine".
TEST_F(JuiceFsE2E, OtherEnginesOptionsPass) {
  auto velk = Run({"--engine", "velk", "--status", "v-1", "--detail-workspace", "--list"});
  EXPECT_EQ(velk.status, 0);
  EXPECT_EQ(velk.out.rfind("正在执行【LIST】操作...\nTotal JuiceFs Num: 【0】, List : 【10】\n", 0),
            0u)
      << velk.out;
  auto log = ws.Log();
  // These records have error level, yet the run goes on to list and exits with 0.
  for (const char* option : {"--engine", "--status", "--detail-workspace"}) {
    EXPECT_NE(std::find(log.begin(), log.end(), std::string("[E] Unknown option: ") + option),
              log.end())
        << option;
  }

  // Starts a new log: the first run's "Unknown option: --engine" record would otherwise fail the
  // check that the sync engine writes none.
  std::filesystem::remove(ws.work() / "log.log");
  auto sync = Run({"--engine", "sync", "--kill", "k", "--list", "--detail", "d"});
  EXPECT_EQ(sync.status, 0);
  EXPECT_EQ(sync.out.rfind("正在执行【LIST】操作...\nRecent [10] velk sync jobs:\n", 0), 0u);
  log = ws.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "[E] Unknown option: --kill"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "[E] Unknown option: --detail"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "[E] Unknown option: --engine"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "[D] --engine sync"), log.end());
}

}  // namespace
