#include "utils/client.h"

#include <gtest/gtest.h>

#include "platform/sigv4.h"
#include "utils/connection.h"

namespace {

using utils::HttpRequest;

struct Recorder {
  std::vector<HttpRequest> sent;
  std::string answer = R"({"Code":0,"Message":"","RequestId":"r","Data":{"JobRunId":"j1"}})";
};

std::shared_ptr<utils::Client> MakeClient(Recorder& recorder,
                                          std::string endpoint = "http://h:8080",
                                          std::string key = "AK", std::string secret = "SK") {
  utils::CumulaneConnection connection{key, secret, "r1", endpoint, "w", "", ""};
  auto client = *utils::NewClient(connection);
  client->Send = [&recorder](const HttpRequest& request) -> platform::Result<std::string> {
    recorder.sent.push_back(request);
    return recorder.answer;
  };
  client->Now = [] {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1440938160));
  };
  return client;
}

std::string HeaderValue(const HttpRequest& request, std::string_view name) {
  for (const auto& [n, v] : request.headers) {
    if (n == name) return v;
  }
  return "<missing>";
}

TEST(ClientTransport, SignedPostCarriesStandingHeadersAndExactBody) {
  Recorder recorder;
  auto client = MakeClient(recorder);
  datas::GetJobRunRequest request;
  request.WorkspaceId = "w";
  request.JobRunId = "j";
  ASSERT_TRUE(client->GetJobRun(request).has_value());
  datas::ListJobRunsRequest list;
  recorder.answer = R"({"Code":0,"Data":{"JobRuns":[]}})";
  ASSERT_TRUE(client->ListJobRuns(list).has_value());
  ASSERT_EQ(recorder.sent.size(), 2u);

  const HttpRequest& first = recorder.sent[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.url, "http://h:8080");
  EXPECT_EQ(first.host, "h:8080");
  EXPECT_EQ(
      first.body,
      R"({"Action":"GetJobRun","Version":"2024-08-14","Region":"r1","WorkspaceId":"w","JobRunId":"j"})");
  EXPECT_EQ(HeaderValue(first, "Action"), "GetJobRun");
  EXPECT_EQ(HeaderValue(first, "X-Amz-Date"), "20150830T123600Z");
  EXPECT_EQ(HeaderValue(recorder.sent[1], "Action"), "ListJobRuns");
  EXPECT_EQ(HeaderValue(first, "X-Qzv-Request-Id"),
            HeaderValue(recorder.sent[1], "X-Qzv-Request-Id"));

  // The signature verifies over every header sent, host included, and the exact body.
  for (const HttpRequest& sent : recorder.sent) {
    platform::HttpRequestToSign received{sent.method, "/", "", sent.headers, sent.host};
    auto verified = platform::VerifySigV4(received, sent.body, {"AK", "SK", "r1", "qmx"});
    EXPECT_TRUE(verified.has_value()) << verified.error().Message();
    std::string authorization = HeaderValue(sent, "Authorization");
    EXPECT_NE(authorization.find("SignedHeaders=action;content-type;host;version;x-amz-date;"
                                 "x-qzv-product;x-qzv-region;x-qzv-request-id;x-qzv-source,"),
              std::string::npos)
        << authorization;
  }
}

TEST(ClientTransport, EndpointsAndCredentials) {
  struct Case {
    std::string endpoint, key, secret;
    std::string error_prefix;  // empty: the request is sent
    std::string host;
  } cases[] = {
      {"http://h:1", "AK", "SK", "", "h:1"},
      {"https://secure.example:8443/", "AK", "SK", "", "secure.example:8443"},
      {"h:1", "AK", "SK", "parse \"h:1\": unsupported endpoint", ""},
      {"http://", "AK", "SK", "parse \"http://\": no host", ""},
      {"http://h:1", "", "SK", "VpcClient sign aws v4 failed: ", ""},
      {"http://h:1", "AK", "", "VpcClient sign aws v4 failed: ", ""},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    auto client = MakeClient(recorder, c.endpoint, c.key, c.secret);
    auto body = client->Post("GetJobRun", datas::GetJobRunRequest{});
    if (c.error_prefix.empty()) {
      ASSERT_TRUE(body.has_value()) << c.endpoint;
      ASSERT_EQ(recorder.sent.size(), 1u);
      EXPECT_EQ(recorder.sent[0].host, c.host);
    } else {
      ASSERT_FALSE(body.has_value()) << c.endpoint;
      EXPECT_EQ(body.error().Message().rfind(c.error_prefix, 0), 0u) << body.error().Message();
      EXPECT_TRUE(recorder.sent.empty());
    }
  }
}

TEST(ClientTransport, SignedGetEscapesQueryAndSignsIt) {
  Recorder recorder;
  recorder.answer = "v2";
  auto client = MakeClient(recorder);
  auto answer = client->GetClientVersion("1.0 beta+1");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "v2");
  const HttpRequest& sent = recorder.sent.at(0);
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(
      sent.url,
      "http://h:8080?Action=GetClientVersion&Region=r1&Version=2024-08-14&version=1.0+beta%2B1");
  EXPECT_EQ(HeaderValue(sent, "Accept"), "application/json");
  EXPECT_EQ(HeaderValue(sent, "Action"), "GetClientVersion");
  platform::HttpRequestToSign received{"GET", "/", sent.url.substr(sent.url.find('?') + 1),
                                       sent.headers, sent.host};
  EXPECT_TRUE(platform::VerifySigV4(received, "", {"AK", "SK", "r1", "qmx"}).has_value());

  datas::SparkLogRequest log_request;
  log_request.PodName = "jr 1&x-driver";
  log_request.Page = 4;
  log_request.From = 9800;
  log_request.Size = 10000;
  log_request.WorkspaceId = "w";
  ASSERT_TRUE(client->Logs(log_request).has_value());
  EXPECT_EQ(recorder.sent.at(1).url,
            "http://h:8080?Action=GetSparkLog&Region=r1&Version=2024-08-14&from=9800&page=4"
            "&pod=jr+1%26x-driver&size=10000&workspace_id=w");
}

TEST(ClientCalls, AnswersAreJudged) {
  struct Case {
    std::string answer;
    std::string error;  // empty: success
  } cases[] = {
      {R"({"Code":0,"Message":"fine","Data":{"JobRunId":"j"}})", ""},
      {R"({"Code":7,"Message":"job run not found: x"})", "job run not found: x"},
      {R"({"Code":7})", ""},
      {R"({"Code":"0"})", "rsp body: {\"Code\":\"0\"}"},
      {"<html>500</html>", "rsp body: <html>500</html>"},
      {"null", "rsp body: null"},
      {" null\r\n", "rsp body:  null\r\n"},
      {R"({"Code":1,"Data":{"SparkPassword":"pw"})",
       R"(rsp body: {"Code":1,"Data":{"SparkPassword":"******"})"},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    recorder.answer = c.answer;
    auto client = MakeClient(recorder);
    auto answer = client->GetJobRun(datas::GetJobRunRequest{});
    if (c.error.empty() && c.answer.find("\"Code\":7") == std::string::npos) {
      ASSERT_TRUE(answer.has_value()) << c.answer;
      EXPECT_EQ(answer->Data.JobRunId, "j");
    } else {
      ASSERT_FALSE(answer.has_value()) << c.answer;
      EXPECT_EQ(answer.error().Message(), c.error);
    }
  }
}

TEST(ClientCalls, HugeUndecodableAnswersAreCutAndStillMasked) {
  Recorder recorder;
  // A secret value that runs across the cut: what is shown of it is masked.
  std::string page = "<html>" + std::string(64 * 1024 - 20, 'x') + R"("Token":"abcdefghijkl)";
  recorder.answer = page + std::string(1'000'000, 'y') + "\n";
  auto client = MakeClient(recorder);
  auto answer = client->GetJobRun(datas::GetJobRunRequest{});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().Message(), "rsp body: <html>" + std::string(64 * 1024 - 20, 'x') +
                                          R"("Token":"******... (1000008 more bytes not shown))");
}

TEST(JobRunsTable, Layout) {
  EXPECT_EQ(utils::PrintJobRunsTable({}),
            "ID   |AppId |AppName  |AppStatus |JobRunId |SubmitTime |StartTime  |EndTime |"
            "ReleaseVersion |ResourceUsage  |GpuResourceUsage |\n"
            "---- |----- |-------- |-------   |-------- |---------  |---------- |------  |"
            "-------------- |-------------- |--------------   |\n");
  datas::ListJobRunResponseBodyJobRun run;
  run.AppId = "a";
  run.AppName = "名称很长的应用程序";
  run.AppStatus = "Running";
  run.JobRunId = "jr-1";
  run.ResourceUsage = 12;
  std::string table = utils::PrintJobRunsTable({run, run});
  EXPECT_NE(
      table.find("\n1    |a     |名称很长的应用程序 |Running   |jr-1     |           |           |"
                 "        |               |12             |0                |\n2    |"),
      std::string::npos)
      << table;
  EXPECT_EQ(table.rfind("ID   |AppId |AppName   |", 0), 0u) << table;
}

}  // namespace
