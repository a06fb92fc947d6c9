// The volume and sync engines' command lines and the actions they do not offer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "juicefs-sync/sync_client.h"
#include "juicefs/juicefs_client.h"
#include "test_support.h"

namespace {

using Args = std::vector<std::string>;

TEST(VolumeScanner, Cases) {
  struct Case {
    Args args;
    std::string action;
    std::string target;
    std::int64_t max_results;
    std::string name = {}, token = {}, path = {}, size = {};
  } cases[] = {
      {{"--name=a=b", "--token", "t", "--sub-path", "/p", "--storage-size", "1Ti"},
       "SUBMIT",
       "",
       0,
       "a=b",
       "t",
       "/p",
       "1Ti"},
      {{"--name", "a", "--name", "b"}, "SUBMIT", "", 0, "b"},
  };
  for (const auto& c : cases) {
    juicefs::CumulaneJuiceFsClient client;
    client.InitSubmit();
    ASSERT_TRUE(client.ReadWords(c.args)) << c.args[0];
    const auto& s = *client.Submit;
    EXPECT_EQ(s.Action, c.action) << c.args[0];
    EXPECT_EQ(s.TargetJrId, c.target) << c.args[0];
    EXPECT_EQ(s.MaxResults, c.max_results) << c.args[0];
    EXPECT_EQ(s.JuiceFsSubmitData.Name, c.name);
    EXPECT_EQ(s.JuiceFsSubmitData.Token, c.token);
    EXPECT_EQ(s.JuiceFsSubmitData.PathPattern, c.path);
    EXPECT_EQ(s.JuiceFsSubmitData.StorageSize, c.size);
  }
}

TEST(SyncScanner, Cases) {
  struct Case {
    Args args;
    std::string action = {};
    std::int64_t max_results = 0;
    bool to_zo7 = false;
    std::int64_t workers = 0;
  } cases[] = {
      {{"--to-zo7=false"}, "SUBMIT", 0, true},
      {{"--to-zo7", "--list"}, "LIST", 10, true},
      {{"--worker-num", "-3"}, "SUBMIT", 0, false, -3},
      {{"--worker-num=+7"}, "SUBMIT", 0, false, 7},
      {{"--worker-num"}, "SUBMIT"},  // missing last value: no effect
  };
  for (const auto& c : cases) {
    juicefs_sync::CumulaneJuiceFsSyncJobClient client;
    client.InitSubmit();
    ASSERT_TRUE(client.ReadWords(c.args)) << ::testing::PrintToString(c.args);
    const auto& s = *client.Submit;
    EXPECT_EQ(s.Action, c.action) << ::testing::PrintToString(c.args);
    EXPECT_EQ(s.MaxResults, c.max_results) << ::testing::PrintToString(c.args);
    EXPECT_EQ(s.CreateJuiceFsSyncJobRequest.ToZo7, c.to_zo7) << ::testing::PrintToString(c.args);
    EXPECT_EQ(s.CreateJuiceFsSyncJobRequest.WorkerNum, c.workers);
  }

  juicefs_sync::CumulaneJuiceFsSyncJobClient client;
  client.InitSubmit();
  ASSERT_TRUE(
      client.ReadWords({"--name", "v", "--token", "t", "--sub-path", "/a", "--zo7-url=b.h/a",
                        "--zo7-access-key", "ak", "--zo7-secret-key=s=k"}));
  const auto& job = client.Submit->CreateJuiceFsSyncJobRequest;
  EXPECT_EQ(job.JuiceFsName, "v");
  EXPECT_EQ(job.JuiceFsToken, "t");
  EXPECT_EQ(job.JuiceFsPath, "/a");
  EXPECT_EQ(job.Zo7Url, "b.h/a");
  EXPECT_EQ(job.Zo7AccessKeyId, "ak");
  EXPECT_EQ(job.Zo7AccessKeySecret, "s=k");
  EXPECT_EQ(job.WorkerCpu, 0);
  EXPECT_EQ(job.WorkerMem, 0);
}

// The actions neither engine offers: no effect, or not supported; nothing printed.
TEST(VolumeAndSyncClients, ActionsNotOffered) {
  test_support::CapturedConsole console;
  juicefs::CumulaneJuiceFsClient volumes;
  juicefs_sync::CumulaneJuiceFsSyncJobClient sync;
  volumes.InitSubmit();
  sync.InitSubmit();
  // The list's type is spelled out because the two addresses have different pointer types, from
  // which no common element type could be deduced.
  for (cli::BaseEngineClient* client :
       std::initializer_list<cli::BaseEngineClient*>{&volumes, &sync}) {
    EXPECT_TRUE(client->GetJobRun());
    EXPECT_TRUE(client->GetJobRunState());
    EXPECT_TRUE(client->DetailWorkspace());
    EXPECT_EQ(client->Restart().error().Message(), "job type is temporarily not supported");
    EXPECT_EQ(client->Suspend().error().Message(), "job type is temporarily not supported");
  }
  EXPECT_TRUE(sync.CancelJobRun());
  EXPECT_EQ(console.out, "");
}

}  // namespace
