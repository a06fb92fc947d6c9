// Every service record with all fields set and with all fields empty, against the exact JSON the
// service expects: keys, their order and which empty fields are left out. The expected texts are
// written by hand from the record descriptions, and each must also read back to the same record.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datas/datas.h"
#include "platform/record.h"
#include "utils/base_body.h"

namespace {

using namespace datas;

// The two functions hide the record's type, so records of different types can share one vector and
// one test loop.
struct Golden {
  std::string name;
  std::function<std::string()> write;
  std::function<std::string(std::string_view)> reread;  // decodes the text and writes it again
  std::string want;
};

template <class R>
Golden golden(std::string name, R record, std::string want) {
  // The record is captured by copy because write runs after requests() or answers() has returned
  // and its locals are gone. The second function captures nothing: it needs the type R only.
  return Golden{std::move(name), [record] { return platform::ToJson(record); },
                [](std::string_view text) {
                  // Reading starts from a default record, so a key that is absent from the text
                  // leaves its field at the default. That is how a text with left-out fields can
                  // come back unchanged.
                  R read;
                  // A decoding failure is returned as text. It cannot equal an expected text,
                  // which starts with a brace, so the comparison fails and shows the reason.
                  if (auto status = platform::FromJson(text, read); !status) {
                    return "error: " + status.error().Message();
                  }
                  return platform::ToJson(read);
                },
                std::move(want)};
}

// A list holding one item is written as an array, while a list never set is written as null or
// left out, depending on the record. The vector is named outright so that the field counts as set.
Strings list(std::string item) { return std::vector<std::string>{std::move(item)}; }

// ---- the records with every field set: strings hold their field's name ----

SparkSubmitData fullSpark() {
  SparkSubmitData d;
  d.Name = "Name";
  d.SparkDriverCores = 1;
  d.SparkDriverMemory = "SparkDriverMemory";
  d.SparkExecutorCores = 2;
  d.SparkExecutorMemory = "SparkExecutorMemory";
  d.SparkNumExecutors = 3;
  d.Class = "Class";
  d.AppResource = "AppResource";
  d.ExtraArgs = list("ExtraArgs");
  d.Conf = list("Conf");
  d.Jars = list("Jars");
  d.Files = list("Files");
  d.PyFiles = list("PyFiles");
  d.Archives = list("Archives");
  d.Packages = list("Packages");
  d.CacheFile = list("CacheFile");
  d.Image = "Image";
  d.ProxyUser = "ProxyUser";
  // The entries are given as b, a but expected as a, b: std::map keeps its keys sorted, so the
  // JSON does not depend on the order of insertion.
  d.Params = std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}};
  d.HighPriority = true;
  return d;
}

RaySubmitData fullRay() {
  RaySubmitData d;
  d.Name = "Name";
  d.RayHeadCores = 1;
  d.RayHeadMemory = "RayHeadMemory";
  d.RayWorkerCores = 2;
  d.RayWorkerMemory = "RayWorkerMemory";
  d.RayWorkerNum = 3;
  d.RayWorkerGpus = 4;
  d.EntrypointCmd = "EntrypointCmd";
  d.EntrypointResource = "EntrypointResource";
  d.RuntimeEnv = "RuntimeEnv";
  d.Conf = list("Conf");
  d.Image = "Image";
  d.JuiceFs = "JuiceFs";
  d.MountPath = "MountPath";
  d.HighPriority = true;
  return d;
}

// Each count has its own value from 1 to 5, which ties it to one key in kFlink. The lists and the
// last strings must be filled here, because kFlinkEmpty shows that they vanish when empty.
FlinkDeploymentData fullFlink() {
  FlinkDeploymentData d;
  d.Name = "Name";
  d.Image = "Image";
  d.UpgradeMode = "UpgradeMode";
  d.JobCores = 1;
  d.JobMemory = "JobMemory";
  d.TaskCores = 2;
  d.TaskMemory = "TaskMemory";
  d.NumTasks = 3;
  d.Parallelism = 4;
  d.NumberOfTaskSlots = 5;
  d.FlinkConf = list("FlinkConf");
  d.Dependencies = list("Dependencies");
  d.EntryClass = "EntryClass";
  d.JarUri = "JarUri";
  d.MainArgs = list("MainArgs");
  d.InitialSavepointPath = "InitialSavepointPath";
  return d;
}

// The block every job-run answer starts with.
template <class R>
R withRunBlock(R r) {
  // Works on its own copy of any record that has these members, whatever its type. The order of
  // assignment does not decide the order of keys: ReleaseVersion is set here, yet it is written
  // after the log in kFlinkRun and kRayRun.
  r.JobRunId = "JobRunId";
  r.WorkspaceId = "WorkspaceId";
  r.Name = "Name";
  r.State = "State";
  r.ErrorReason = "ErrorReason";
  r.SubmitTime = "SubmitTime";
  r.StartTime = "StartTime";
  r.EndTime = "EndTime";
  r.RunningTime = 1;
  r.WebUI = "WebUI";
  r.ReleaseVersion = "ReleaseVersion";
  return r;
}

// CodeType is written between Name and State, in the middle of the shared block. That is why
// kSparkRun spells the block out instead of using kRunBlock.
GetJobRunResponseBodyJobRun fullSparkRun() {
  auto r = withRunBlock(GetJobRunResponseBodyJobRun{});
  r.CodeType = "CodeType";
  r.SparkSubmitData = fullSpark();
  r.ResourceUsage = 2;
  r.GpuResourceUsage = 3;
  return r;
}

// A job engine's submit answer, every field set, its submission given.
template <class S>
SubmittedRun<S> fullSubmitted(S submission) {
  auto r = withRunBlock(SubmittedRun<S>{});
  r.Submission = std::move(submission);
  return r;
}

// A job engine's run as the get and list answers report it, every field set, its submission
// given; the log holds its key's name.
template <class S>
RunOf<S> fullRun(S submission) {
  auto r = withRunBlock(RunOf<S>{});
  r.Log = std::string(S::kLogKey);
  r.Submission = std::move(submission);
  r.ResourceUsage = 2;
  if constexpr (S::kGpus) r.GpuResourceUsage = 3;
  return r;
}

// Two keys do not match their members: JobRunId is written as jobRunId with a small j, and
// ResourceUsage as UsageResource. kSparkRow fixes both spellings, so renaming a member must not
// change its key.
ListJobRunResponseBodyJobRun fullSparkRow() {
  ListJobRunResponseBodyJobRun r;
  r.AppId = "AppId";
  r.AppName = "AppName";
  r.AppStatus = "AppStatus";
  r.JobRunId = "JobRunId";
  r.SubmitTime = "SubmitTime";
  r.StartTime = "StartTime";
  r.EndTime = "EndTime";
  r.ReleaseVersion = "ReleaseVersion";
  r.ResourceUsage = 1;
  r.GpuResourceUsage = 2;
  return r;
}

// The values are assigned by position, so their order must follow the order in which the struct
// declares its members. If two members changed places, each would be written with the other's name
// as its value.
GetJuiceFsRspData fullVolume() {
  return GetJuiceFsRspData{"JuiceFsId",   "WorkspaceId", "Name",  "Token",
                           "PathPattern", "StorageSize", "Status"};
}

JuiceFsSyncJobRspData fullSyncJob() {
  JuiceFsSyncJobRspData r;
  r.WorkspaceId = "WorkspaceId";
  r.JobId = "JobId";
  r.JuiceFsName = "JuiceFsName";
  r.JuiceFsPath = "JuiceFsPath";
  r.Zo7Url = "Zo7Url";
  // True rather than false, since false is what an unset record writes and would prove nothing.
  r.ToZo7 = true;
  r.Status = "Status";
  r.CreatedAt = "CreatedAt";
  r.StoppedAt = "StoppedAt";
  return r;
}

// The numbers run from 1 to 17 without a repeat, so a value that lands under a neighbour's key
// shows up in kWorkspace. A new number field needs a value not yet used.
DetailWorkspaceResponseData fullWorkspace() {
  DetailWorkspaceResponseData d;
  d.WorkspaceId = "WorkspaceId";
  d.WorkspaceName = "WorkspaceName";
  d.Status = "Status";
  d.PaymentType = "PaymentType";
  d.CreateTime = "CreateTime";
  d.RunningTime = 1;
  d.AccountId = "AccountId";
  d.Region = "Region";
  d.ResourceSpec = 2;
  d.FixedResourceSpec = 3;
  d.ElasticResourceSpec = 4;
  d.ElasticResourceInstanceId = "ElasticResourceInstanceId";
  d.ElasticResourceStatus = "ElasticResourceStatus";
  d.ComputeUnit = "ComputeUnit";
  d.HistoryServer = "HistoryServer";
  d.FlinkHistoryServer = "FlinkHistoryServer";
  d.AllocatedResources = 5;
  d.GpuType = "GpuType";
  d.AllocatedGpuResources = 6;
  d.GrafanaDashboard = "GrafanaDashboard";
  d.FlinkGrafanaDashboard = "FlinkGrafanaDashboard";
  d.GpuResourceSpec = 7;
  d.GpuFixedResourceSpec = 8;
  d.GpuElasticResourceSpec = 9;
  d.SparkUser = "SparkUser";
  d.SparkPassword = "SparkPassword";
  d.EndPoint = "EndPoint";
  d.UsedResources = 10;
  d.UsedGpuResources = 11;
  d.MaxCu = 12;
  d.T4MaxCu = 13;
  d.V100MaxCu = 14;
  d.T4MaxGpu = 15;
  d.V100MaxGpu = 16;
  d.MinCu = 17;
  d.RunningJob = true;
  return d;
}

template <class D>
Envelope<D> envelope(D data) {
  // The code and the two strings are set to something other than their defaults, matching the
  // fixed part that wrapped() writes. The data is moved in as it stands, whether full or empty.
  Envelope<D> e;
  e.Code = 1;
  e.Message = "Message";
  e.RequestId = "RequestId";
  e.Data = std::move(data);
  return e;
}

template <class R>
R inWorkspace(R r) {
  // Fills the member that comes first in each request's JSON. It takes and returns the record by
  // value, so calls can be nested with withKeys inside an initialiser.
  r.WorkspaceId = "WorkspaceId";
  return r;
}

template <class R>
R withKeys(R r) {
  // Fills the pair of keys that follows WorkspaceId in the submit and create requests. The
  // matching text is the local constant keys in requests().
  r.AccessKeyId = "AccessKeyId";
  r.AccessKeySecret = "AccessKeySecret";
  return r;
}

// ---- the expected texts ----

const std::string kSpark =
    R"({"Name":"Name","SparkDriverCores":1,"SparkDriverMemory":"SparkDriverMemory",)"
    R"("SparkExecutorCores":2,"SparkExecutorMemory":"SparkExecutorMemory","SparkNumExecutors":3,)"
    R"("Class":"Class","AppResource":"AppResource","ExtraArgs":["ExtraArgs"],"Conf":["Conf"],)"
    R"("Jars":["Jars"],"Files":["Files"],"PyFiles":["PyFiles"],"Archives":["Archives"],)"
    R"("Packages":["Packages"],"CacheFile":["CacheFile"],"Image":"Image","ProxyUser":"ProxyUser",)"
    R"("Params":{"a":"1","b":"2"},"HighPriority":true})";
// Nothing is left out of an empty Spark submission: strings are written as "", numbers as 0, and
// unset lists and the unset map as null, not as [] or {}.
const std::string kSparkEmpty =
    R"({"Name":"","SparkDriverCores":0,"SparkDriverMemory":"","SparkExecutorCores":0,)"
    R"("SparkExecutorMemory":"","SparkNumExecutors":0,"Class":"","AppResource":"",)"
    R"("ExtraArgs":null,"Conf":null,"Jars":null,"Files":null,"PyFiles":null,"Archives":null,)"
    R"("Packages":null,"CacheFile":null,"Image":"","ProxyUser":"","Params":null,)"
    R"("HighPriority":false})";
const std::string kRay =
    R"({"Name":"Name","RayHeadCores":1,"RayHeadMemory":"RayHeadMemory","RayWorkerCores":2,)"
    R"("RayWorkerMemory":"RayWorkerMemory","RayWorkerNum":3,"RayWorkerGpus":4,)"
    R"("EntrypointCmd":"EntrypointCmd","EntrypointResource":"EntrypointResource",)"
    R"("RuntimeEnv":"RuntimeEnv","Conf":["Conf"],"Image":"Image","JuiceFs":"JuiceFs",)"
    R"("MountPath":"MountPath","HighPriority":true})";
// As with Spark, an empty Ray submission keeps its keys, and the unset Conf is null.
const std::string kRayEmpty =
    R"({"Name":"","RayHeadCores":0,"RayHeadMemory":"","RayWorkerCores":0,"RayWorkerMemory":"",)"
    R"("RayWorkerNum":0,"RayWorkerGpus":0,"EntrypointCmd":"","EntrypointResource":"",)"
    R"("RuntimeEnv":"","Conf":null,"Image":"","JuiceFs":"","MountPath":"","HighPriority":false})";
const std::string kFlink =
    R"({"Name":"Name","Image":"Image","UpgradeMode":"UpgradeMode","JobCores":1,)"
    R"("JobMemory":"JobMemory","TaskCores":2,"TaskMemory":"TaskMemory","NumTasks":3,)"
    R"("Parallelism":4,"NumberOfTaskSlots":5,"FlinkConf":["FlinkConf"],)"
    R"("Dependencies":["Dependencies"],"EntryClass":"EntryClass","JarUri":"JarUri",)"
    R"("MainArgs":["MainArgs"],"InitialSavepointPath":"InitialSavepointPath"})";
// Flink differs from the other two: the keys after NumberOfTaskSlots disappear when empty, lists
// and strings alike, so no null is written. The plain fields before them stay as "" and 0.
const std::string kFlinkEmpty =
    R"({"Name":"","Image":"","UpgradeMode":"","JobCores":0,"JobMemory":"","TaskCores":0,)"
    R"("TaskMemory":"","NumTasks":0,"Parallelism":0,"NumberOfTaskSlots":0})";
// A fragment rather than a JSON value: it has no braces and ends in a comma, so a further key must
// follow. It stops before ReleaseVersion because run records put their log key in between, while
// submitted records do not.
const std::string kRunBlock =
    R"("JobRunId":"JobRunId","WorkspaceId":"WorkspaceId","Name":"Name","State":"State",)"
    R"("ErrorReason":"ErrorReason","SubmitTime":"SubmitTime","StartTime":"StartTime",)"
    R"("EndTime":"EndTime","RunningTime":1,"WebUI":"WebUI",)";
// Joined from kSpark while the program starts. Constants in one source file are initialised in the
// order of their definitions, so kSpark must stay above this one or an empty string would be
// joined in.
const std::string kSparkRun =
    R"({"JobRunId":"JobRunId","WorkspaceId":"WorkspaceId","Name":"Name","CodeType":"CodeType",)"
    R"("State":"State","ErrorReason":"ErrorReason","SubmitTime":"SubmitTime",)"
    R"("StartTime":"StartTime","EndTime":"EndTime","RunningTime":1,"WebUI":"WebUI",)"
    R"("ReleaseVersion":"ReleaseVersion","SparkSubmitData":)" +
    kSpark + R"(,"ResourceUsage":2,"GpuResourceUsage":3})";
// Needs kRunBlock and kFlink to be defined above it. The braces are added here, since kRunBlock
// has none.
const std::string kFlinkRun = "{" + kRunBlock +
                              R"("FlinkLog":"FlinkLog","ReleaseVersion":"ReleaseVersion",)"
                              R"("FlinkDeploymentData":)" +
                              kFlink + R"(,"ResourceUsage":2})";
const std::string kRayRun = "{" + kRunBlock +
                            R"("RayLog":"RayLog","ReleaseVersion":"ReleaseVersion",)"
                            R"("RaySubmitData":)" +
                            kRay + R"(,"ResourceUsage":2,"GpuResourceUsage":3})";
const std::string kSparkRow =
    R"({"AppId":"AppId","AppName":"AppName","AppStatus":"AppStatus","jobRunId":"JobRunId",)"
    R"("SubmitTime":"SubmitTime","StartTime":"StartTime","EndTime":"EndTime",)"
    R"("ReleaseVersion":"ReleaseVersion","UsageResource":1,"GpuResourceUsage":2})";
const std::string kVolume =
    R"({"JuiceFsId":"JuiceFsId","WorkspaceId":"WorkspaceId","Name":"Name","Token":"Token",)"
    R"("PathPattern":"PathPattern","StorageSize":"StorageSize","Status":"Status"})";
const std::string kSyncJob =
    R"({"WorkspaceId":"WorkspaceId","JobId":"JobId","JuiceFsName":"JuiceFsName",)"
    R"("JuiceFsPath":"JuiceFsPath","Zo7Url":"Zo7Url","ToZo7":true,"Status":"Status",)"
    R"("CreatedAt":"CreatedAt","StoppedAt":"StoppedAt"})";
const std::string kWorkspace =
    R"({"WorkspaceId":"WorkspaceId","WorkspaceName":"WorkspaceName","Status":"Status",)"
    R"("PaymentType":"PaymentType","CreateTime":"CreateTime","RunningTime":1,)"
    R"("AccountId":"AccountId","Region":"Region","ResourceSpec":2,"FixedResourceSpec":3,)"
    R"("ElasticResourceSpec":4,"ElasticResourceInstanceId":"ElasticResourceInstanceId",)"
    R"("ElasticResourceStatus":"ElasticResourceStatus","ComputeUnit":"ComputeUnit",)"
    R"("HistoryServer":"HistoryServer","FlinkHistoryServer":"FlinkHistoryServer",)"
    R"("AllocatedResources":5,"GpuType":"GpuType","AllocatedGpuResources":6,)"
    R"("GrafanaDashboard":"GrafanaDashboard","FlinkGrafanaDashboard":"FlinkGrafanaDashboard",)"
    R"("GpuResourceSpec":7,"GpuFixedResourceSpec":8,"GpuElasticResourceSpec":9,)"
    R"("SparkUser":"SparkUser","SparkPassword":"SparkPassword","EndPoint":"EndPoint",)"
    R"("UsedResources":10,"UsedGpuResources":11,"MaxCu":12,"T4MaxCu":13,"V100MaxCu":14,)"
    R"("T4MaxGpu":15,"V100MaxGpu":16,"MinCu":17,"RunningJob":true})";
// No field of the workspace record is dropped when empty, so this text has the same keys in the
// same order as kWorkspace.
const std::string kWorkspaceEmpty =
    R"({"WorkspaceId":"","WorkspaceName":"","Status":"","PaymentType":"","CreateTime":"",)"
    R"("RunningTime":0,"AccountId":"","Region":"","ResourceSpec":0,"FixedResourceSpec":0,)"
    R"("ElasticResourceSpec":0,"ElasticResourceInstanceId":"","ElasticResourceStatus":"",)"
    R"("ComputeUnit":"","HistoryServer":"","FlinkHistoryServer":"","AllocatedResources":0,)"
    R"("GpuType":"","AllocatedGpuResources":0,"GrafanaDashboard":"","FlinkGrafanaDashboard":"",)"
    R"("GpuResourceSpec":0,"GpuFixedResourceSpec":0,"GpuElasticResourceSpec":0,"SparkUser":"",)"
    R"("SparkPassword":"","EndPoint":"","UsedResources":0,"UsedGpuResources":0,"MaxCu":0,)"
    R"("T4MaxCu":0,"V100MaxCu":0,"T4MaxGpu":0,"V100MaxGpu":0,"MinCu":0,"RunningJob":false})";

// Puts a complete JSON value under Data, after the same code, message and request id that
// envelope() sets; the two must change together.
std::string wrapped(const std::string& data) {
  return R"({"Code":1,"Message":"Message","RequestId":"RequestId","Data":)" + data + "}";
}
// The counterpart for a default envelope: its own keys stay, with 0 and empty strings, and Data is
// written even when the record inside has nothing to show and comes out as {}.
std::string wrappedEmpty(const std::string& data) {
  return R"({"Code":0,"Message":"","RequestId":"","Data":)" + data + "}";
}

std::vector<Golden> requests() {
  CancelJobRunRequest cancel;
  // Only the list is filled here; the workspace id is added in the table below by
  // inWorkspace(cancel). Unset, the list is written as null rather than left out.
  cancel.JobRunIds = std::vector<JobRun>{{"JobRunId", "JobType"}};
  StartJobRunRequest start = withKeys(inWorkspace(StartJobRunRequest{}));
  start.ReleaseVersion = "ReleaseVersion";
  start.SparkSubmitData = fullSpark();
  FlinkJobRunRequest flink = withKeys(inWorkspace(FlinkJobRunRequest{}));
  flink.ReleaseVersion = "ReleaseVersion";
  // In the request the submission goes under the key SubmitData, whereas the answers carry the
  // same record as FlinkDeploymentData. Ray uses RaySubmitData in both directions.
  flink.Submission = fullFlink();
  SubmitRayJobRequest ray = withKeys(inWorkspace(SubmitRayJobRequest{}));
  ray.ReleaseVersion = "ReleaseVersion";
  ray.Submission = fullRay();
  CreateJuiceFsRequest volume = withKeys(inWorkspace(CreateJuiceFsRequest{}));
  volume.Name = "Name";
  volume.Token = "Token";
  volume.PathPattern = "PathPattern";
  volume.StorageSize = "StorageSize";
  // Of this request's own fields, the path and the two Zo7 keys are left out when empty, but
  // Zo7Url, the tokens and the worker counts remain. Filling them here shows where the optional
  // ones belong in the order.
  CreateJuiceFsSyncJobRequest sync = withKeys(inWorkspace(CreateJuiceFsSyncJobRequest{}));
  sync.JuiceFsName = "JuiceFsName";
  sync.JuiceFsToken = "JuiceFsToken";
  sync.JuiceFsPath = "JuiceFsPath";
  sync.Zo7Url = "Zo7Url";
  sync.Zo7AccessKeyId = "Zo7AccessKeyId";
  sync.Zo7AccessKeySecret = "Zo7AccessKeySecret";
  sync.ToZo7 = true;
  sync.WorkerNum = 1;
  sync.WorkerCpu = 2;
  sync.WorkerMem = 3;
  // Both fragments end in a comma and are placed right after WorkspaceId. An empty key pair is
  // still written, as two empty strings.
  const std::string keys = R"("AccessKeyId":"AccessKeyId","AccessKeySecret":"AccessKeySecret",)";
  const std::string noKeys = R"("AccessKeyId":"","AccessKeySecret":"",)";
  // Each record appears twice, filled and default. The pairs show rules that differ between
  // similar types: MaxResults of 0 is dropped from ListJobRunsRequest and ListJuiceFsRequest but
  // kept in ListJuiceFsSyncJobRequest, and an empty Region is dropped from BaseBodyParams while
  // Action and Version stay. In the brace lists, the inner {"WorkspaceId"} fills the part that
  // holds the workspace id.
  return {
      golden("BaseBodyParams", utils::BaseBodyParams{"Action", "Version", "Region"},
             R"({"Action":"Action","Version":"Version","Region":"Region"})"),
      golden("BaseBodyParams empty", utils::BaseBodyParams{}, R"({"Action":"","Version":""})"),
      golden("BaseRequestData", inWorkspace(BaseRequestData{}), R"({"WorkspaceId":"WorkspaceId"})"),
      golden("BaseRequestData empty", BaseRequestData{}, R"({"WorkspaceId":""})"),
      golden("DetailWorkspaceRequest", inWorkspace(DetailWorkspaceRequest{}),
             R"({"WorkspaceId":"WorkspaceId"})"),
      golden("DetailWorkspaceRequest empty", DetailWorkspaceRequest{}, R"({"WorkspaceId":""})"),
      golden("GetJobRunRequest", GetJobRunRequest{{"WorkspaceId"}, "JobRunId"},
             R"({"WorkspaceId":"WorkspaceId","JobRunId":"JobRunId"})"),
      golden("GetJobRunRequest empty", GetJobRunRequest{}, R"({"WorkspaceId":"","JobRunId":""})"),
      golden("ControlJobRunRequest", ControlJobRunRequest{{"WorkspaceId"}, "JobRunId"},
             R"({"WorkspaceId":"WorkspaceId","JobRunId":"JobRunId"})"),
      golden("ControlJobRunRequest empty", ControlJobRunRequest{},
             R"({"WorkspaceId":"","JobRunId":""})"),
      golden("ListJobRunsRequest", ListJobRunsRequest{{"WorkspaceId"}, 1},
             R"({"WorkspaceId":"WorkspaceId","MaxResults":1})"),
      golden("ListJobRunsRequest empty", ListJobRunsRequest{}, R"({"WorkspaceId":""})"),
      golden("ListJuiceFsRequest", ListJuiceFsRequest{{"WorkspaceId"}, 1},
             R"({"WorkspaceId":"WorkspaceId","MaxResults":1})"),
      golden("ListJuiceFsRequest empty", ListJuiceFsRequest{}, R"({"WorkspaceId":""})"),
      golden("ListJuiceFsSyncJobRequest", ListJuiceFsSyncJobRequest{{"WorkspaceId"}, 1},
             R"({"WorkspaceId":"WorkspaceId","MaxResults":1})"),
      golden("ListJuiceFsSyncJobRequest empty", ListJuiceFsSyncJobRequest{},
             R"({"WorkspaceId":"","MaxResults":0})"),
      golden("DeleteJuiceFsRequest", DeleteJuiceFsRequest{{"WorkspaceId"}, "JuiceFsId"},
             R"({"WorkspaceId":"WorkspaceId","JuiceFsId":"JuiceFsId"})"),
      golden("DeleteJuiceFsRequest empty", DeleteJuiceFsRequest{},
             R"({"WorkspaceId":"","JuiceFsId":""})"),
      golden(
          "CancelJobRunRequest", inWorkspace(cancel),
          R"({"WorkspaceId":"WorkspaceId","JobRunIds":[{"JobRunId":"JobRunId","JobType":"JobType"}]})"),
      golden("CancelJobRunRequest empty", CancelJobRunRequest{},
             R"({"WorkspaceId":"","JobRunIds":null})"),
      golden("JobRun", JobRun{"JobRunId", "JobType"},
             R"({"JobRunId":"JobRunId","JobType":"JobType"})"),
      golden("JobRun empty", JobRun{}, "{}"),
      golden("StartJobRunRequest", start,
             R"({"WorkspaceId":"WorkspaceId",)" + keys +
                 R"("ReleaseVersion":"ReleaseVersion","SparkSubmitData":)" + kSpark + "}"),
      golden("StartJobRunRequest empty", StartJobRunRequest{},
             R"({"WorkspaceId":"",)" + noKeys + R"("ReleaseVersion":"","SparkSubmitData":)" +
                 kSparkEmpty + "}"),
      golden("FlinkJobRunRequest", flink,
             R"({"WorkspaceId":"WorkspaceId",)" + keys +
                 R"("ReleaseVersion":"ReleaseVersion","SubmitData":)" + kFlink + "}"),
      golden("FlinkJobRunRequest empty", FlinkJobRunRequest{},
             R"({"WorkspaceId":"",)" + noKeys + R"("ReleaseVersion":"","SubmitData":)" +
                 kFlinkEmpty + "}"),
      golden("SubmitRayJobRequest", ray,
             R"({"WorkspaceId":"WorkspaceId",)" + keys +
                 R"("ReleaseVersion":"ReleaseVersion","RaySubmitData":)" + kRay + "}"),
      golden("SubmitRayJobRequest empty", SubmitRayJobRequest{},
             R"({"WorkspaceId":"",)" + noKeys + R"("ReleaseVersion":"","RaySubmitData":)" +
                 kRayEmpty + "}"),
      golden("CreateJuiceFsRequest", volume,
             R"({"WorkspaceId":"WorkspaceId",)" + keys +
                 R"("Name":"Name","Token":"Token","PathPattern":"PathPattern",)"
                 R"("StorageSize":"StorageSize"})"),
      golden("CreateJuiceFsRequest empty", CreateJuiceFsRequest{},
             R"({"WorkspaceId":"",)" + noKeys +
                 R"("Name":"","Token":"","PathPattern":"","StorageSize":""})"),
      golden(
          "CreateJuiceFsSyncJobRequest", sync,
          R"({"WorkspaceId":"WorkspaceId",)" + keys +
              R"("JuiceFsName":"JuiceFsName","JuiceFsToken":"JuiceFsToken",)"
              R"("JuiceFsPath":"JuiceFsPath","Zo7Url":"Zo7Url","Zo7AccessKeyId":"Zo7AccessKeyId",)"
              R"("Zo7AccessKeySecret":"Zo7AccessKeySecret","ToZo7":true,"WorkerNum":1,)"
              R"("WorkerCpu":2,"WorkerMem":3})"),
      golden("CreateJuiceFsSyncJobRequest empty", CreateJuiceFsSyncJobRequest{},
             R"({"WorkspaceId":"",)" + noKeys +
                 R"("JuiceFsName":"","JuiceFsToken":"","Zo7Url":"","ToZo7":false,"WorkerNum":0,)"
                 R"("WorkerCpu":0,"WorkerMem":0})"),
      golden("SparkSubmitData", fullSpark(), kSpark),
      golden("SparkSubmitData empty", SparkSubmitData{}, kSparkEmpty),
      golden("RaySubmitData", fullRay(), kRay),
      golden("RaySubmitData empty", RaySubmitData{}, kRayEmpty),
      golden("FlinkDeploymentData", fullFlink(), kFlink),
      golden("FlinkDeploymentData empty", FlinkDeploymentData{}, kFlinkEmpty),
  };
}

std::vector<Golden> answers() {
  ListJobRunsResponseBody sparkList{std::vector<ListJobRunResponseBodyJobRun>{fullSparkRow()}, 1,
                                    2};
  ListFlinkJobRspData flinkList{1, 2, std::vector<GetFlinkJobRunRspData>{fullRun(fullFlink())}};
  ListRayJobRspData rayList{1, 2, std::vector<GetRayJobRunRspData>{fullRun(fullRay())}};
  ListJuiceFsRspData volumes{1, 2, std::vector<GetJuiceFsRspData>{fullVolume()}};
  ListJuiceFsSyncJobRspData syncJobs{1, 2, std::vector<JuiceFsSyncJobRspData>{fullSyncJob()}};
  const std::string sparkListText =
      R"({"JobRuns":[)" + kSparkRow + R"(],"MaxResults":1,"TotalCount":2})";
  const std::string flinkListText =
      R"({"MaxResults":1,"TotalCount":2,"JobRuns":[)" + kFlinkRun + "]}";
  const std::string rayListText = R"({"MaxResults":1,"TotalCount":2,"JobRuns":[)" + kRayRun + "]}";
  const std::string volumesText = R"({"MaxResults":1,"TotalCount":2,"JuiceFss":[)" + kVolume + "]}";
  const std::string syncJobsText = R"({"MaxResults":1,"TotalCount":2,"Jobs":[)" + kSyncJob + "]}";
  const std::string sparkRunEmpty = R"({"ErrorReason":"","EndTime":"","SparkSubmitData":)" +
                                    kSparkEmpty + R"(,"ResourceUsage":0,"GpuResourceUsage":0})";
  const std::string flinkSubmittedEmpty =
      R"({"ErrorReason":"","EndTime":"","FlinkDeploymentData":)" + kFlinkEmpty + "}";
  const std::string flinkRunEmpty = R"({"ErrorReason":"","EndTime":"","FlinkLog":"",)"
                                    R"("FlinkDeploymentData":)" +
                                    kFlinkEmpty + R"(,"ResourceUsage":0})";
  const std::string raySubmittedEmpty =
      R"({"ErrorReason":"","EndTime":"","RaySubmitData":)" + kRayEmpty + "}";
  const std::string rayRunEmpty = R"({"ErrorReason":"","EndTime":"","RayLog":"",)"
                                  R"("RaySubmitData":)" +
                                  kRayEmpty + R"(,"ResourceUsage":0})";
  const std::string flinkSubmitted = "{" + kRunBlock +
                                     R"("ReleaseVersion":"ReleaseVersion","FlinkDeploymentData":)" +
                                     kFlink + "}";
  const std::string raySubmitted =
      "{" + kRunBlock + R"("ReleaseVersion":"ReleaseVersion","RaySubmitData":)" + kRay + "}";
  const std::string volumeEmpty =
      R"({"JuiceFsId":"","WorkspaceId":"","Name":"","Token":"","PathPattern":"",)"
      R"("StorageSize":"","Status":""})";
  const std::string syncJobEmpty =
      R"({"WorkspaceId":"","JobId":"","JuiceFsName":"","JuiceFsPath":"","Zo7Url":"",)"
      R"("ToZo7":false,"Status":"","CreatedAt":"","StoppedAt":""})";
  return {
      golden("CommonResponseBody", CommonResponseBody{"JobRunId"}, R"({"JobRunId":"JobRunId"})"),
      golden("CommonResponseBody empty", CommonResponseBody{}, "{}"),
      golden("GetJobRunResponseBodyJobRun", fullSparkRun(), kSparkRun),
      golden("GetJobRunResponseBodyJobRun empty", GetJobRunResponseBodyJobRun{}, sparkRunEmpty),
      golden("SubmitFlinkJobRspData", fullSubmitted(fullFlink()), flinkSubmitted),
      golden("SubmitFlinkJobRspData empty", SubmitFlinkJobRspData{}, flinkSubmittedEmpty),
      golden("GetFlinkJobRunRspData", fullRun(fullFlink()), kFlinkRun),
      golden("GetFlinkJobRunRspData empty", GetFlinkJobRunRspData{}, flinkRunEmpty),
      golden("SubmitRayJobRspData", fullSubmitted(fullRay()), raySubmitted),
      golden("SubmitRayJobRspData empty", SubmitRayJobRspData{}, raySubmittedEmpty),
      golden("GetRayJobRunRspData", fullRun(fullRay()), kRayRun),
      golden("GetRayJobRunRspData empty", GetRayJobRunRspData{}, rayRunEmpty),
      golden("ListJobRunsResponseBody", sparkList, sparkListText),
      golden("ListJobRunsResponseBody empty", ListJobRunsResponseBody{}, "{}"),
      golden("ListFlinkJobRspData", flinkList, flinkListText),
      golden("ListFlinkJobRspData empty", ListFlinkJobRspData{}, "{}"),
      golden("ListRayJobRspData", rayList, rayListText),
      golden("ListRayJobRspData empty", ListRayJobRspData{}, "{}"),
      golden("ListJuiceFsRspData", volumes, volumesText),
      golden("ListJuiceFsRspData empty", ListJuiceFsRspData{}, "{}"),
      golden("ListJuiceFsSyncJobRspData", syncJobs, syncJobsText),
      golden("ListJuiceFsSyncJobRspData empty", ListJuiceFsSyncJobRspData{}, "{}"),
      golden("ListJobRunResponseBodyJobRun", fullSparkRow(), kSparkRow),
      golden("ListJobRunResponseBodyJobRun empty", ListJobRunResponseBodyJobRun{},
             R"({"StartTime":"","EndTime":""})"),
      golden("GetJuiceFsRspData", fullVolume(), kVolume),
      golden("GetJuiceFsRspData empty", GetJuiceFsRspData{}, volumeEmpty),
      golden("JuiceFsSyncJobRspData", fullSyncJob(), kSyncJob),
      golden("JuiceFsSyncJobRspData empty", JuiceFsSyncJobRspData{}, syncJobEmpty),
      golden("DetailWorkspaceResponseData", fullWorkspace(), kWorkspace),
      golden("DetailWorkspaceResponseData empty", DetailWorkspaceResponseData{}, kWorkspaceEmpty),
      golden("SparkLogResponseMetaV1",
             SparkLogResponseMetaV1{1, 2, 3, "Page", "Size", "From", "Tail", 4},
             R"({"count":1,"total":2,"position":3,"page":"Page","size":"Size","from":"From",)"
             R"("tail":"Tail","version":4})"),
      golden("SparkLogResponseMetaV1 empty", SparkLogResponseMetaV1{},
             R"({"count":0,"total":0,"position":0,"page":"","size":"","from":"","tail":"",)"
             R"("version":0})"),
      // The twelve answer envelopes: the same four keys around each kind of data.
      golden("HttpResponse", envelope(CommonResponseBody{"JobRunId"}),
             wrapped(R"({"JobRunId":"JobRunId"})")),
      golden("HttpResponse empty", HttpResponse{}, wrappedEmpty("{}")),
      golden("GetJobRunResponse", envelope(fullSparkRun()), wrapped(kSparkRun)),
      golden("GetJobRunResponse empty", GetJobRunResponse{}, wrappedEmpty(sparkRunEmpty)),
      golden("ListJobRunsResponse", envelope(sparkList), wrapped(sparkListText)),
      golden("ListJobRunsResponse empty", ListJobRunsResponse{}, wrappedEmpty("{}")),
      golden("DetailWorkspaceResponse", envelope(fullWorkspace()), wrapped(kWorkspace)),
      golden("DetailWorkspaceResponse empty", DetailWorkspaceResponse{},
             wrappedEmpty(kWorkspaceEmpty)),
      golden("SubmitFlinkJobRsp", envelope(fullSubmitted(fullFlink())), wrapped(flinkSubmitted)),
      golden("SubmitFlinkJobRsp empty", SubmitFlinkJobRsp{}, wrappedEmpty(flinkSubmittedEmpty)),
      golden("GetFlinkJobRunRsp", envelope(fullRun(fullFlink())), wrapped(kFlinkRun)),
      golden("GetFlinkJobRunRsp empty", GetFlinkJobRunRsp{}, wrappedEmpty(flinkRunEmpty)),
      golden("ListFlinkJobRsp", envelope(flinkList), wrapped(flinkListText)),
      golden("ListFlinkJobRsp empty", ListFlinkJobRsp{}, wrappedEmpty("{}")),
      golden("SubmitRayJobRsp", envelope(fullSubmitted(fullRay())), wrapped(raySubmitted)),
      golden("SubmitRayJobRsp empty", SubmitRayJobRsp{}, wrappedEmpty(raySubmittedEmpty)),
      golden("GetRayJobRunRsp", envelope(fullRun(fullRay())), wrapped(kRayRun)),
      golden("GetRayJobRunRsp empty", GetRayJobRunRsp{}, wrappedEmpty(rayRunEmpty)),
      golden("ListRayJobRsp", envelope(rayList), wrapped(rayListText)),
      golden("ListRayJobRsp empty", ListRayJobRsp{}, wrappedEmpty("{}")),
      golden("ListJuiceFsRsp", envelope(volumes), wrapped(volumesText)),
      golden("ListJuiceFsRsp empty", ListJuiceFsRsp{}, wrappedEmpty("{}")),
      golden("ListJuiceFsSyncJobRsp", envelope(syncJobs), wrapped(syncJobsText)),
      golden("ListJuiceFsSyncJobRsp empty", ListJuiceFsSyncJobRsp{}, wrappedEmpty("{}")),
  };
}

TEST(DatasGolden, RequestsWriteAndReadBack) {
  // The loop keeps the returned vector alive until it ends, so the references to its entries stay
  // valid.
  for (const auto& g : requests()) {
    EXPECT_EQ(g.write(), g.want) << g.name;
    // Reads the expected text rather than the text just written, so reading is tested on its own
    // even when writing is wrong. A field that was read into the wrong place or lost changes the
    // second writing; a null list, for example, must come back as null.
    EXPECT_EQ(g.reread(g.want), g.want) << g.name;
  }
}

TEST(DatasGolden, AnswersWriteAndReadBack) {
  for (const auto& g : answers()) {
    // A failed EXPECT does not stop the loop, so one run reports each record that differs, by
    // name. Nested records have entries of their own, which tells a fault in a record from one in
    // its envelope.
    EXPECT_EQ(g.write(), g.want) << g.name;
    EXPECT_EQ(g.reread(g.want), g.want) << g.name;
  }
}

}  // namespace
