/*
 * Pins the exact text that the datas records turn into, and how service answers are read back into
 * them. platform::ToJson output is compared character by character, so key order, key spelling and
 * the choice between null, empty and omitted all count. datas::Convert is tried on accepted and
 * rejected answers, with accepted ones compared through platform::GoText. The value text nests
 * embedded parts in braces and masks secrets, whereas JSON flattens those parts and carries
 * secrets in clear. The tests are table-driven and independent; two small builders supply the
 * shared requests.
 */
#include "datas/datas.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/record.h"
#include "utils/base_body.h"

namespace {

// WorkspaceId sits in an embedded part of the request: JSON writes it flat beside JobRunId, while
// the value text gives it braces of its own, as in {{w} j}.
datas::GetJobRunRequest GetRequest(std::string workspace, std::string run) {
  datas::GetJobRunRequest request;
  request.WorkspaceId = std::move(workspace);
  request.JobRunId = std::move(run);
  return request;
}

// Shared by the JSON and the value-text tests, so a changed value here means updating both
// expectations. The executor fields and seven lists stay unset on purpose, to show how absent
// values are written.
datas::SparkSubmitData SubmitData() {
  datas::SparkSubmitData data;
  data.Name = "n";
  data.SparkDriverCores = 1;
  data.SparkDriverMemory = "2g";
  data.Class = "C";
  data.AppResource = "app.jar";
  data.ExtraArgs = std::vector<std::string>{"a", "b"};
  data.Params = std::map<std::string, std::string>{{"--z", "1"}, {"--a", "<2>"}};
  return data;
}

TEST(DatasToJson, WritesRequestBodiesAsTheServiceReadsThem) {
  struct Case {
    const char* name;
    // Deferred so that each record is built and written only when the loop reaches its case. The
    // lambdas that capture by reference use locals of the test body, which outlive the loop.
    std::function<std::string()> write;
    std::string want;
  };
  // Takes its argument by value, so any request type with a WorkspaceId member fits and the
  // caller's object stays untouched.
  auto withWorkspace = [](auto request) {
    request.WorkspaceId = "w";
    return platform::ToJson(request);
  };
  // Omission is decided field by field, not by one general rule. An empty Region disappears, yet
  // an empty Image is written as "". MaxResults 0 is dropped from the Spark and volume lists but
  // kept in the sync list. Changing how a field is declared can therefore alter what the service
  // receives even when its value stays the same.
  const Case cases[] = {
      {"GetJobRun body",
       [] { return platform::ToJson(utils::MakeBody("GetJobRun", "r1", GetRequest("w", "j"))); },
       R"({"Action":"GetJobRun","Version":"2024-08-14","Region":"r1","WorkspaceId":"w","JobRunId":"j"})"},
      {"empty region left out",
       [] { return platform::ToJson(utils::MakeBody("GetJobRun", "", GetRequest("w", "j"))); },
       R"({"Action":"GetJobRun","Version":"2024-08-14","WorkspaceId":"w","JobRunId":"j"})"},
      {"DetailWorkspace body",
       [] {
         datas::DetailWorkspaceRequest request;
         request.WorkspaceId = "w";
         return platform::ToJson(utils::MakeBody("DetailWorkspace", "r", request));
       },
       R"({"Action":"DetailWorkspace","Version":"2024-08-14","Region":"r","WorkspaceId":"w"})"},
      {"Spark list, MaxResults 0", [&] { return withWorkspace(datas::ListJobRunsRequest{}); },
       R"({"WorkspaceId":"w"})"},
      {"volume list, MaxResults 0", [&] { return withWorkspace(datas::ListJuiceFsRequest{}); },
       R"({"WorkspaceId":"w"})"},
      {"sync list, MaxResults 0", [&] { return withWorkspace(datas::ListJuiceFsSyncJobRequest{}); },
       R"({"WorkspaceId":"w","MaxResults":0})"},
      {"empty JobRun", [] { return platform::ToJson(datas::JobRun{}); }, "{}"},
      {"cancel without list", [&] { return withWorkspace(datas::CancelJobRunRequest{}); },
       R"({"WorkspaceId":"w","JobRunIds":null})"},
      {"cancel two runs",
       [&] {
         datas::CancelJobRunRequest request;
         // The second run has an empty id, which drops its JobRunId key but keeps the element,
         // giving {"JobType":"spark"}. A list that was never set is written as null instead.
         request.JobRunIds = std::vector<datas::JobRun>{{"a", "spark"}, {"", "spark"}};
         return withWorkspace(request);
       },
       R"({"WorkspaceId":"w","JobRunIds":[{"JobRunId":"a","JobType":"spark"},{"JobType":"spark"}]})"},
      {"Spark submission: absent lists null, map keys ascending",
       [] { return platform::ToJson(SubmitData()); },
       R"({"Name":"n","SparkDriverCores":1,"SparkDriverMemory":"2g","SparkExecutorCores":0,)"
       R"("SparkExecutorMemory":"","SparkNumExecutors":0,"Class":"C","AppResource":"app.jar",)"
       R"("ExtraArgs":["a","b"],"Conf":null,"Jars":null,"Files":null,"PyFiles":null,"Archives":null,)"
       R"("Packages":null,"CacheFile":null,"Image":"","ProxyUser":"",)"
       R"("Params":{"--a":"\u003c2\u003e","--z":"1"},"HighPriority":false})"},
      {"Spark submission: empty Params and Jars",
       [] {
         datas::SparkSubmitData data;
         // emplace() makes the optional present but empty, which writes {} here and [] for Jars.
         // Left absent, Jars would be null, as in the case above.
         data.Params.emplace();
         data.Jars.emplace();
         std::string json = platform::ToJson(data);
         // Ten characters are exactly "Jars":[], with its quotes and trailing comma. If the key
         // were missing, find would return npos and substr would throw std::out_of_range, failing
         // the test.
         return json.substr(json.find("\"Jars\"")).substr(0, 10) + " " +
                json.substr(json.find("\"Params\""));
       },
       R"("Jars":[], "Params":{},"HighPriority":false})"},
      {"Flink submit request keys the deployment SubmitData, omits its empty tail",
       [&] {
         datas::FlinkJobRunRequest request;
         request.AccessKeyId = "ak";
         request.AccessKeySecret = "sk";
         // The member is called Submission, but its JSON key is SubmitData.
         request.Submission.Name = "f";
         return withWorkspace(request);
       },
       R"({"WorkspaceId":"w","AccessKeyId":"ak","AccessKeySecret":"sk","ReleaseVersion":"",)"
       R"("SubmitData":{"Name":"f","Image":"","UpgradeMode":"","JobCores":0,"JobMemory":"",)"
       R"("TaskCores":0,"TaskMemory":"","NumTasks":0,"Parallelism":0,"NumberOfTaskSlots":0}})"},
      {"sync job: optional keys omitted, 0 and false written",
       [&] { return withWorkspace(datas::CreateJuiceFsSyncJobRequest{}); },
       R"({"WorkspaceId":"w","AccessKeyId":"","AccessKeySecret":"","JuiceFsName":"",)"
       R"("JuiceFsToken":"","Zo7Url":"","ToZo7":false,"WorkerNum":0,"WorkerCpu":0,"WorkerMem":0})"},
      {"answer envelope never drops Data", [] { return platform::ToJson(datas::HttpResponse{}); },
       R"({"Code":0,"Message":"","RequestId":"","Data":{}})"},
      {"Spark list row keys",
       [] {
         datas::ListJobRunResponseBodyJobRun row;
         row.JobRunId = "j";
         // Member and key differ here: ResourceUsage is written as UsageResource, and JobRunId as
         // jobRunId with a small j.
         row.ResourceUsage = 4;
         return platform::ToJson(row);
       },
       R"({"jobRunId":"j","StartTime":"","EndTime":"","UsageResource":4})"},
      {"Spark run: CodeType after Name",
       [] {
         datas::GetJobRunResponseBodyJobRun run;
         run.Name = "n";
         run.CodeType = "JAR";
         run.State = "RUNNING";
         std::string json = platform::ToJson(run);
         // Keeps only the keys ahead of the nested submission, so the expected text has no closing
         // brace. Without that key, substr would return the whole object and the comparison would
         // fail.
         return json.substr(0, json.find(",\"SparkSubmitData\""));
       },
       R"({"Name":"n","CodeType":"JAR","State":"RUNNING","ErrorReason":"","EndTime":"")"},
      {"driver-log head keys", [] { return platform::ToJson(datas::SparkLogResponseMetaV1{}); },
       R"({"count":0,"total":0,"position":0,"page":"","size":"","from":"","tail":"","version":0})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.write(), c.want) << c.name;
}

// The embedded workspace fields are written at the top level, ahead of the record's own. The
// values set mark the seam: GpuElasticResourceSpec is the last embedded field and SparkUser the
// first that follows, while WorkspaceId and RunningJob mark the two ends.
TEST(DatasToJson, WorkspaceFieldsComeFirstInPlace) {
  datas::DetailWorkspaceResponseData data;
  data.WorkspaceId = "w";
  data.GpuElasticResourceSpec = 2;
  data.SparkUser = "u";
  data.RunningJob = true;
  EXPECT_EQ(
      platform::ToJson(data),
      R"({"WorkspaceId":"w","WorkspaceName":"","Status":"","PaymentType":"","CreateTime":"",)"
      R"("RunningTime":0,"AccountId":"","Region":"","ResourceSpec":0,"FixedResourceSpec":0,)"
      R"("ElasticResourceSpec":0,"ElasticResourceInstanceId":"","ElasticResourceStatus":"",)"
      R"("ComputeUnit":"","HistoryServer":"","FlinkHistoryServer":"","AllocatedResources":0,)"
      R"("GpuType":"","AllocatedGpuResources":0,"GrafanaDashboard":"","FlinkGrafanaDashboard":"",)"
      R"("GpuResourceSpec":0,"GpuFixedResourceSpec":0,"GpuElasticResourceSpec":2,"SparkUser":"u",)"
      R"("SparkPassword":"","EndPoint":"","UsedResources":0,"UsedGpuResources":0,"MaxCu":0,)"
      R"("T4MaxCu":0,"V100MaxCu":0,"T4MaxGpu":0,"V100MaxGpu":0,"MinCu":0,"RunningJob":true})");
}

TEST(DatasConvert, ReadsServiceAnswers) {
  struct Case {
    const char* body;
    std::string want;  // GoText of the decoded answer
  };
  // Keys match regardless of case, so JOBRUNID fills JobRunId. Only the JSON key counts, not the
  // member name: UsageResource 3 is read as 3, while ResourceUsage 9 is ignored like any unknown
  // key and leaves 0. A null Data is accepted and leaves the defaults. In the expected text an
  // empty string prints as nothing, so extra spaces stand for empty fields: "0   {" is Code 0, an
  // empty Message, an empty RequestId, then Data.
  const Case cases[] = {
      {R"({"Code":0,"Data":{"JobRuns":[{"JobRunId":"a","UsageResource":3},{"JOBRUNID":"b"},)"
       R"({"jobRunId":"c","ResourceUsage":9}],"TotalCount":3}})",
       "{0   {[{   a     3 0} {   b     0 0} {   c     0 0}] 0 3}}"},
      {R"({"Code":0,"Message":"ok","RequestId":"r","Extra":{"x":[1]}})", "{0 ok r {[] 0 0}}"},
      {R"({"code":7,"message":"denied","data":null})", "{7 denied  {[] 0 0}}"},
  };
  for (const auto& c : cases) {
    // A fresh answer for each body keeps values decoded from one from showing up in the next.
    datas::ListJobRunsResponse answer;
    auto status = datas::Convert(c.body, answer);
    // ASSERT ends the test at the first failure, since comparing an answer that was not decoded
    // would tell nothing. The streamed error() is evaluated only when the check fails.
    ASSERT_TRUE(status) << c.body << ": " << status.error().Message();
    EXPECT_EQ(platform::GoText(answer), c.want) << c.body;
  }
}

TEST(DatasConvert, RejectsWhatIsNotAnAnswer) {
  // Covers wrong types (a quoted or fractional Code, an object in place of a list, a number in
  // place of a string), text that is not JSON, a second value after the first, a truncated body
  // and an empty one. A bare null is refused as a whole answer, although null is accepted for
  // Data.
  const char* bodies[] = {
      R"({"Code":"0","Message":"ok"})",
      R"({"Code":0.5})",
      R"({"Code":0,"Data":{"JobRuns":{}}})",
      R"({"Code":0,"Data":{"JobRuns":[{"AppName":1}]}})",
      "<html><head><title>500 Internal Server Error</title></head></html>",
      R"({"Code":0} {"Code":1})",
      R"({"Code":0,"Data":{"JobRuns":[{"AppId":"a"})",
      "",
      "null",
  };
  for (const char* body : bodies) {
    datas::ListJobRunsResponse answer;
    EXPECT_FALSE(datas::Convert(body, answer)) << body;
  }
}

TEST(DatasGoText, NestsEmbeddedAndMasksSecrets) {
  datas::StartJobRunRequest start;
  start.WorkspaceId = "w";
  start.AccessKeyId = "ak";
  start.AccessKeySecret = "sk";
  start.ReleaseVersion = "3.4.3";
  start.SparkSubmitData = SubmitData();

  datas::DetailWorkspaceResponse detail;
  detail.RequestId = "r";
  detail.Data.WorkspaceId = "w";
  detail.Data.SparkUser = "u";
  detail.Data.SparkPassword = "pw";
  detail.Data.RunningJob = true;

  datas::CancelJobRunRequest cancel;
  cancel.WorkspaceId = "w";
  cancel.JobRunIds = std::vector<datas::JobRun>{{"a", "spark"}, {"b", "spark"}};

  struct Case {
    std::string got;
    std::string want;
  };
  // GoTextRef puts & before the outermost brace, GoText does not. Absent lists print as [] here,
  // although JSON writes null for them, so the seven [] after [a b] run from Conf to CacheFile.
  const Case cases[] = {
      {platform::GoTextRef(GetRequest("w", "j")), "&{{w} j}"},
      {platform::GoText(utils::MakeBody("GetJobRun", "r1", GetRequest("w", "j"))),
       "{{GetJobRun 2024-08-14 r1} {{w} j}}"},
      {platform::GoTextRef(start),
       "&{{w} ak ****** 3.4.3 {n 1 2g 0  0 C app.jar [a b] [] [] [] [] [] [] []   "
       "map[--a:<2> --z:1] false}}"},
      {platform::GoTextRef(detail),
       "&{0  r {{w     0   0 0 0      0  0   0 0 0} u ******  0 0 0 0 0 0 0 0 true}}"},
      {platform::GoTextRef(cancel), "&{{w} [{a spark} {b spark}]}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Every secret field travels in clear JSON but never shows in the value text.
TEST(DatasGoText, SecretFieldsAreMarked) {
  // The marker must not occur in any key or other value, or the searches below would match the
  // wrong text.
  const std::string secret = "TOPSECRET";
  struct Case {
    const char* name;
    std::function<std::pair<std::string, std::string>()> render;  // JSON, value text
  };
  // Renders one and the same record both ways, so a difference between the two texts comes from
  // the writers and not from the data.
  auto both = [](const auto& record) {
    return std::pair{platform::ToJson(record), platform::GoText(record)};
  };
  const Case cases[] = {
      {"StartJobRunRequest.AccessKeySecret",
       [&] {
         datas::StartJobRunRequest r;
         r.AccessKeySecret = secret;
         return both(r);
       }},
      {"FlinkJobRunRequest.AccessKeySecret",
       [&] {
         datas::FlinkJobRunRequest r;
         r.AccessKeySecret = secret;
         return both(r);
       }},
      {"SubmitRayJobRequest.AccessKeySecret",
       [&] {
         datas::SubmitRayJobRequest r;
         r.AccessKeySecret = secret;
         return both(r);
       }},
      {"CreateJuiceFsRequest",
       [&] {
         datas::CreateJuiceFsRequest r;
         r.AccessKeySecret = secret;
         r.Token = secret;
         return both(r);
       }},
      {"CreateJuiceFsSyncJobRequest",
       [&] {
         datas::CreateJuiceFsSyncJobRequest r;
         r.AccessKeySecret = secret;
         r.JuiceFsToken = secret;
         r.Zo7AccessKeySecret = secret;
         return both(r);
       }},
      {"GetJuiceFsRspData.Token",
       [&] {
         datas::GetJuiceFsRspData r;
         r.Token = secret;
         return both(r);
       }},
      {"DetailWorkspaceResponseData.SparkPassword",
       [&] {
         datas::DetailWorkspaceResponseData r;
         r.SparkPassword = secret;
         return both(r);
       }},
  };
  for (const auto& c : cases) {
    auto [json, text] = c.render();
    EXPECT_NE(json.find(secret), std::string::npos) << c.name;
    // Searches the whole text, so a record holding several secrets fails if even one of them
    // shows.
    EXPECT_EQ(text.find(secret), std::string::npos) << c.name << ": " << text;
    // Tells masking apart from leaving the field out, which would also pass the check before it.
    EXPECT_NE(text.find("******"), std::string::npos) << c.name;
  }
  // An empty secret prints as nothing rather than as asterisks, so the text reveals whether one
  // was set.
  datas::CreateJuiceFsSyncJobRequest empty;
  EXPECT_EQ(platform::GoText(empty), "{{}         false 0 0 0}");
}

}  // namespace
