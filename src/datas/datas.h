// The records the client exchanges with the job service: request bodies, answer envelopes
// and their data, each with its field table (keys, order, omitted-when-empty, secrets), and
// Convert, the decoder callers use on answer bodies.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/record.h"

namespace datas {

// Absent (null) and empty ([] or {}) stay different.
using Strings = std::optional<std::vector<std::string>>;
using MapDb = std::optional<std::map<std::string, std::string>>;

// ---- requests (sent behind utils::BaseBodyParams) ----

// Embedded first in every request record.
struct BaseRequestData {
  std::string WorkspaceId;

  static constexpr auto Fields() {
    return platform::Table<BaseRequestData>(
        platform::Field("WorkspaceId", &BaseRequestData::WorkspaceId));
  }
};

struct DetailWorkspaceRequest : BaseRequestData {
  static constexpr auto Fields() {
    return platform::Table<DetailWorkspaceRequest>(platform::Embed<BaseRequestData>());
  }
};

struct GetJobRunRequest : BaseRequestData {
  std::string JobRunId;

  static constexpr auto Fields() {
    return platform::Table<GetJobRunRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("JobRunId", &GetJobRunRequest::JobRunId));
  }
};

// Restart or suspend of one Flink run.
struct ControlJobRunRequest : BaseRequestData {
  std::string JobRunId;

  static constexpr auto Fields() {
    return platform::Table<ControlJobRunRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("JobRunId", &ControlJobRunRequest::JobRunId));
  }
};

struct ListJobRunsRequest : BaseRequestData {
  std::int64_t MaxResults = 0;

  static constexpr auto Fields() {
    return platform::Table<ListJobRunsRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("MaxResults", &ListJobRunsRequest::MaxResults, platform::kOmitEmpty));
  }
};

struct ListJuiceFsRequest : BaseRequestData {
  std::int64_t MaxResults = 0;

  static constexpr auto Fields() {
    return platform::Table<ListJuiceFsRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("MaxResults", &ListJuiceFsRequest::MaxResults, platform::kOmitEmpty));
  }
};

// Unlike the other lists, a MaxResults of 0 is sent.
struct ListJuiceFsSyncJobRequest : BaseRequestData {
  std::int64_t MaxResults = 0;

  static constexpr auto Fields() {
    return platform::Table<ListJuiceFsSyncJobRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("MaxResults", &ListJuiceFsSyncJobRequest::MaxResults));
  }
};

struct DeleteJuiceFsRequest : BaseRequestData {
  std::string JuiceFsId;

  static constexpr auto Fields() {
    return platform::Table<DeleteJuiceFsRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("JuiceFsId", &DeleteJuiceFsRequest::JuiceFsId));
  }
};

// One entry of a cancel request.
struct JobRun {
  std::string JobRunId;
  std::string JobType;

  static constexpr auto Fields() {
    return platform::Table<JobRun>(
        platform::Field("JobRunId", &JobRun::JobRunId, platform::kOmitEmpty),
        platform::Field("JobType", &JobRun::JobType, platform::kOmitEmpty));
  }
};

struct CancelJobRunRequest : BaseRequestData {
  std::optional<std::vector<JobRun>> JobRunIds;

  static constexpr auto Fields() {
    return platform::Table<CancelJobRunRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("JobRunIds", &CancelJobRunRequest::JobRunIds));
  }
};

// A Spark submission; every field is always written.
struct SparkSubmitData {
  std::string Name;
  std::int64_t SparkDriverCores = 0;
  std::string SparkDriverMemory;
  std::int64_t SparkExecutorCores = 0;
  std::string SparkExecutorMemory;
  std::int64_t SparkNumExecutors = 0;
  std::string Class;
  std::string AppResource;
  Strings ExtraArgs;
  Strings Conf;
  Strings Jars;
  Strings Files;
  Strings PyFiles;
  Strings Archives;
  Strings Packages;
  Strings CacheFile;
  std::string Image;
  std::string ProxyUser;
  MapDb Params;
  bool HighPriority = false;

  static constexpr auto Fields() {
    return platform::Table<SparkSubmitData>(
        platform::Field("Name", &SparkSubmitData::Name),
        platform::Field("SparkDriverCores", &SparkSubmitData::SparkDriverCores),
        platform::Field("SparkDriverMemory", &SparkSubmitData::SparkDriverMemory),
        platform::Field("SparkExecutorCores", &SparkSubmitData::SparkExecutorCores),
        platform::Field("SparkExecutorMemory", &SparkSubmitData::SparkExecutorMemory),
        platform::Field("SparkNumExecutors", &SparkSubmitData::SparkNumExecutors),
        platform::Field("Class", &SparkSubmitData::Class),
        platform::Field("AppResource", &SparkSubmitData::AppResource),
        platform::Field("ExtraArgs", &SparkSubmitData::ExtraArgs),
        platform::Field("Conf", &SparkSubmitData::Conf),
        platform::Field("Jars", &SparkSubmitData::Jars),
        platform::Field("Files", &SparkSubmitData::Files),
        platform::Field("PyFiles", &SparkSubmitData::PyFiles),
        platform::Field("Archives", &SparkSubmitData::Archives),
        platform::Field("Packages", &SparkSubmitData::Packages),
        platform::Field("CacheFile", &SparkSubmitData::CacheFile),
        platform::Field("Image", &SparkSubmitData::Image),
        platform::Field("ProxyUser", &SparkSubmitData::ProxyUser),
        platform::Field("Params", &SparkSubmitData::Params),
        platform::Field("HighPriority", &SparkSubmitData::HighPriority));
  }
};

// A Ray submission; every field is always written.
struct RaySubmitData {
  std::string Name;
  std::int64_t RayHeadCores = 0;
  std::string RayHeadMemory;
  std::int64_t RayWorkerCores = 0;
  std::string RayWorkerMemory;
  std::int64_t RayWorkerNum = 0;
  std::int64_t RayWorkerGpus = 0;
  std::string EntrypointCmd;
  std::string EntrypointResource;
  std::string RuntimeEnv;
  Strings Conf;
  std::string Image;
  std::string JuiceFs;
  std::string MountPath;
  bool HighPriority = false;

  static constexpr auto Fields() {
    return platform::Table<RaySubmitData>(
        platform::Field("Name", &RaySubmitData::Name),
        platform::Field("RayHeadCores", &RaySubmitData::RayHeadCores),
        platform::Field("RayHeadMemory", &RaySubmitData::RayHeadMemory),
        platform::Field("RayWorkerCores", &RaySubmitData::RayWorkerCores),
        platform::Field("RayWorkerMemory", &RaySubmitData::RayWorkerMemory),
        platform::Field("RayWorkerNum", &RaySubmitData::RayWorkerNum),
        platform::Field("RayWorkerGpus", &RaySubmitData::RayWorkerGpus),
        platform::Field("EntrypointCmd", &RaySubmitData::EntrypointCmd),
        platform::Field("EntrypointResource", &RaySubmitData::EntrypointResource),
        platform::Field("RuntimeEnv", &RaySubmitData::RuntimeEnv),
        platform::Field("Conf", &RaySubmitData::Conf),
        platform::Field("Image", &RaySubmitData::Image),
        platform::Field("JuiceFs", &RaySubmitData::JuiceFs),
        platform::Field("MountPath", &RaySubmitData::MountPath),
        platform::Field("HighPriority", &RaySubmitData::HighPriority));
  }
};

// A Flink deployment; keyed "SubmitData" in the submit request.
struct FlinkDeploymentData {
  std::string Name;
  std::string Image;
  std::string UpgradeMode;
  std::int64_t JobCores = 0;
  std::string JobMemory;
  std::int64_t TaskCores = 0;
  std::string TaskMemory;
  std::int64_t NumTasks = 0;
  std::int64_t Parallelism = 0;
  std::int64_t NumberOfTaskSlots = 0;
  Strings FlinkConf;
  Strings Dependencies;
  std::string EntryClass;
  std::string JarUri;
  Strings MainArgs;
  std::string InitialSavepointPath;

  static constexpr auto Fields() {
    return platform::Table<FlinkDeploymentData>(
        platform::Field("Name", &FlinkDeploymentData::Name),
        platform::Field("Image", &FlinkDeploymentData::Image),
        platform::Field("UpgradeMode", &FlinkDeploymentData::UpgradeMode),
        platform::Field("JobCores", &FlinkDeploymentData::JobCores),
        platform::Field("JobMemory", &FlinkDeploymentData::JobMemory),
        platform::Field("TaskCores", &FlinkDeploymentData::TaskCores),
        platform::Field("TaskMemory", &FlinkDeploymentData::TaskMemory),
        platform::Field("NumTasks", &FlinkDeploymentData::NumTasks),
        platform::Field("Parallelism", &FlinkDeploymentData::Parallelism),
        platform::Field("NumberOfTaskSlots", &FlinkDeploymentData::NumberOfTaskSlots),
        platform::Field("FlinkConf", &FlinkDeploymentData::FlinkConf, platform::kOmitEmpty),
        platform::Field("Dependencies", &FlinkDeploymentData::Dependencies, platform::kOmitEmpty),
        platform::Field("EntryClass", &FlinkDeploymentData::EntryClass, platform::kOmitEmpty),
        platform::Field("JarUri", &FlinkDeploymentData::JarUri, platform::kOmitEmpty),
        platform::Field("MainArgs", &FlinkDeploymentData::MainArgs, platform::kOmitEmpty),
        platform::Field("InitialSavepointPath", &FlinkDeploymentData::InitialSavepointPath,
                        platform::kOmitEmpty));
  }
};

struct StartJobRunRequest : BaseRequestData {
  std::string AccessKeyId;
  std::string AccessKeySecret;
  std::string ReleaseVersion;
  datas::SparkSubmitData SparkSubmitData;

  static constexpr auto Fields() {
    return platform::Table<StartJobRunRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("AccessKeyId", &StartJobRunRequest::AccessKeyId),
        platform::Field("AccessKeySecret", &StartJobRunRequest::AccessKeySecret, platform::kSecret),
        platform::Field("ReleaseVersion", &StartJobRunRequest::ReleaseVersion),
        platform::Field("SparkSubmitData", &StartJobRunRequest::SparkSubmitData));
  }
};

struct FlinkJobRunRequest : BaseRequestData {
  std::string AccessKeyId;
  std::string AccessKeySecret;
  std::string ReleaseVersion;
  datas::FlinkDeploymentData FlinkDeploymentData;

  static constexpr auto Fields() {
    return platform::Table<FlinkJobRunRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("AccessKeyId", &FlinkJobRunRequest::AccessKeyId),
        platform::Field("AccessKeySecret", &FlinkJobRunRequest::AccessKeySecret, platform::kSecret),
        platform::Field("ReleaseVersion", &FlinkJobRunRequest::ReleaseVersion),
        platform::Field("SubmitData", &FlinkJobRunRequest::FlinkDeploymentData));
  }
};

struct SubmitRayJobRequest : BaseRequestData {
  std::string AccessKeyId;
  std::string AccessKeySecret;
  std::string ReleaseVersion;
  datas::RaySubmitData RaySubmitData;

  static constexpr auto Fields() {
    return platform::Table<SubmitRayJobRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("AccessKeyId", &SubmitRayJobRequest::AccessKeyId),
        platform::Field("AccessKeySecret", &SubmitRayJobRequest::AccessKeySecret,
                        platform::kSecret),
        platform::Field("ReleaseVersion", &SubmitRayJobRequest::ReleaseVersion),
        platform::Field("RaySubmitData", &SubmitRayJobRequest::RaySubmitData));
  }
};

struct CreateJuiceFsRequest : BaseRequestData {
  std::string AccessKeyId;
  std::string AccessKeySecret;
  std::string Name;
  std::string Token;
  std::string PathPattern;
  std::string StorageSize;

  static constexpr auto Fields() {
    return platform::Table<CreateJuiceFsRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("AccessKeyId", &CreateJuiceFsRequest::AccessKeyId),
        platform::Field("AccessKeySecret", &CreateJuiceFsRequest::AccessKeySecret,
                        platform::kSecret),
        platform::Field("Name", &CreateJuiceFsRequest::Name),
        platform::Field("Token", &CreateJuiceFsRequest::Token, platform::kSecret),
        platform::Field("PathPattern", &CreateJuiceFsRequest::PathPattern),
        platform::Field("StorageSize", &CreateJuiceFsRequest::StorageSize));
  }
};

struct CreateJuiceFsSyncJobRequest : BaseRequestData {
  std::string AccessKeyId;
  std::string AccessKeySecret;
  std::string JuiceFsName;
  std::string JuiceFsToken;
  std::string JuiceFsPath;
  std::string Zo7Url;
  std::string Zo7AccessKeyId;
  std::string Zo7AccessKeySecret;
  bool ToZo7 = false;
  std::int64_t WorkerNum = 0;
  std::int64_t WorkerCpu = 0;
  std::int64_t WorkerMem = 0;

  static constexpr auto Fields() {
    return platform::Table<CreateJuiceFsSyncJobRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("AccessKeyId", &CreateJuiceFsSyncJobRequest::AccessKeyId),
        platform::Field("AccessKeySecret", &CreateJuiceFsSyncJobRequest::AccessKeySecret,
                        platform::kSecret),
        platform::Field("JuiceFsName", &CreateJuiceFsSyncJobRequest::JuiceFsName),
        platform::Field("JuiceFsToken", &CreateJuiceFsSyncJobRequest::JuiceFsToken,
                        platform::kSecret),
        platform::Field("JuiceFsPath", &CreateJuiceFsSyncJobRequest::JuiceFsPath,
                        platform::kOmitEmpty),
        platform::Field("Zo7Url", &CreateJuiceFsSyncJobRequest::Zo7Url),
        platform::Field("Zo7AccessKeyId", &CreateJuiceFsSyncJobRequest::Zo7AccessKeyId,
                        platform::kOmitEmpty),
        platform::Field("Zo7AccessKeySecret", &CreateJuiceFsSyncJobRequest::Zo7AccessKeySecret,
                        platform::kOmitEmpty | platform::kSecret),
        platform::Field("ToZo7", &CreateJuiceFsSyncJobRequest::ToZo7),
        platform::Field("WorkerNum", &CreateJuiceFsSyncJobRequest::WorkerNum),
        platform::Field("WorkerCpu", &CreateJuiceFsSyncJobRequest::WorkerCpu),
        platform::Field("WorkerMem", &CreateJuiceFsSyncJobRequest::WorkerMem));
  }
};

// ---- answers ----

struct CommonResponseBody {
  std::string JobRunId;

  static constexpr auto Fields() {
    return platform::Table<CommonResponseBody>(
        platform::Field("JobRunId", &CommonResponseBody::JobRunId, platform::kOmitEmpty));
  }
};

// One Spark run as the service reports it.
struct GetJobRunResponseBodyJobRun {
  std::string JobRunId;
  std::string WorkspaceId;
  std::string Name;
  std::string CodeType;
  std::string State;
  std::string ErrorReason;
  std::string SubmitTime;
  std::string StartTime;
  std::string EndTime;
  std::int64_t RunningTime = 0;
  std::string WebUI;
  std::string ReleaseVersion;
  datas::SparkSubmitData SparkSubmitData;
  std::int64_t ResourceUsage = 0;
  std::int64_t GpuResourceUsage = 0;

  static constexpr auto Fields() {
    return platform::Table<GetJobRunResponseBodyJobRun>(
        platform::Field("JobRunId", &GetJobRunResponseBodyJobRun::JobRunId, platform::kOmitEmpty),
        platform::Field("WorkspaceId", &GetJobRunResponseBodyJobRun::WorkspaceId,
                        platform::kOmitEmpty),
        platform::Field("Name", &GetJobRunResponseBodyJobRun::Name, platform::kOmitEmpty),
        platform::Field("CodeType", &GetJobRunResponseBodyJobRun::CodeType, platform::kOmitEmpty),
        platform::Field("State", &GetJobRunResponseBodyJobRun::State, platform::kOmitEmpty),
        platform::Field("ErrorReason", &GetJobRunResponseBodyJobRun::ErrorReason),
        platform::Field("SubmitTime", &GetJobRunResponseBodyJobRun::SubmitTime,
                        platform::kOmitEmpty),
        platform::Field("StartTime", &GetJobRunResponseBodyJobRun::StartTime, platform::kOmitEmpty),
        platform::Field("EndTime", &GetJobRunResponseBodyJobRun::EndTime),
        platform::Field("RunningTime", &GetJobRunResponseBodyJobRun::RunningTime,
                        platform::kOmitEmpty),
        platform::Field("WebUI", &GetJobRunResponseBodyJobRun::WebUI, platform::kOmitEmpty),
        platform::Field("ReleaseVersion", &GetJobRunResponseBodyJobRun::ReleaseVersion,
                        platform::kOmitEmpty),
        platform::Field("SparkSubmitData", &GetJobRunResponseBodyJobRun::SparkSubmitData),
        platform::Field("ResourceUsage", &GetJobRunResponseBodyJobRun::ResourceUsage),
        platform::Field("GpuResourceUsage", &GetJobRunResponseBodyJobRun::GpuResourceUsage));
  }
};

// The leading block of ten fields the Flink and Ray run records share; the Spark record
// holds one more field inside it, so it spells its own out.
struct RunBlock {
  std::string JobRunId;
  std::string WorkspaceId;
  std::string Name;
  std::string State;
  std::string ErrorReason;
  std::string SubmitTime;
  std::string StartTime;
  std::string EndTime;
  std::int64_t RunningTime = 0;
  std::string WebUI;

  static constexpr auto Fields() {
    return platform::Table<RunBlock>(
        platform::Field("JobRunId", &RunBlock::JobRunId, platform::kOmitEmpty),
        platform::Field("WorkspaceId", &RunBlock::WorkspaceId, platform::kOmitEmpty),
        platform::Field("Name", &RunBlock::Name, platform::kOmitEmpty),
        platform::Field("State", &RunBlock::State, platform::kOmitEmpty),
        platform::Field("ErrorReason", &RunBlock::ErrorReason),
        platform::Field("SubmitTime", &RunBlock::SubmitTime, platform::kOmitEmpty),
        platform::Field("StartTime", &RunBlock::StartTime, platform::kOmitEmpty),
        platform::Field("EndTime", &RunBlock::EndTime),
        platform::Field("RunningTime", &RunBlock::RunningTime, platform::kOmitEmpty),
        platform::Field("WebUI", &RunBlock::WebUI, platform::kOmitEmpty));
  }
};

struct SubmitFlinkJobRspData : RunBlock {
  std::string ReleaseVersion;
  datas::FlinkDeploymentData FlinkDeploymentData;

  static constexpr auto Fields() {
    return platform::Table<SubmitFlinkJobRspData>(
        platform::EmbedFlat<RunBlock>(),
        platform::Field("ReleaseVersion", &SubmitFlinkJobRspData::ReleaseVersion,
                        platform::kOmitEmpty),
        platform::Field("FlinkDeploymentData", &SubmitFlinkJobRspData::FlinkDeploymentData));
  }
};

struct GetFlinkJobRunRspData : RunBlock {
  std::string FlinkLog;
  std::string ReleaseVersion;
  datas::FlinkDeploymentData FlinkDeploymentData;
  std::int64_t ResourceUsage = 0;

  static constexpr auto Fields() {
    return platform::Table<GetFlinkJobRunRspData>(
        platform::EmbedFlat<RunBlock>(),
        platform::Field("FlinkLog", &GetFlinkJobRunRspData::FlinkLog),
        platform::Field("ReleaseVersion", &GetFlinkJobRunRspData::ReleaseVersion,
                        platform::kOmitEmpty),
        platform::Field("FlinkDeploymentData", &GetFlinkJobRunRspData::FlinkDeploymentData),
        platform::Field("ResourceUsage", &GetFlinkJobRunRspData::ResourceUsage));
  }
};

struct SubmitRayJobRspData : RunBlock {
  std::string ReleaseVersion;
  datas::RaySubmitData RaySubmitData;

  static constexpr auto Fields() {
    return platform::Table<SubmitRayJobRspData>(
        platform::EmbedFlat<RunBlock>(),
        platform::Field("ReleaseVersion", &SubmitRayJobRspData::ReleaseVersion,
                        platform::kOmitEmpty),
        platform::Field("RaySubmitData", &SubmitRayJobRspData::RaySubmitData));
  }
};

struct GetRayJobRunRspData : RunBlock {
  std::string RayLog;
  std::string ReleaseVersion;
  datas::RaySubmitData RaySubmitData;
  std::int64_t ResourceUsage = 0;
  std::int64_t GpuResourceUsage = 0;

  static constexpr auto Fields() {
    return platform::Table<GetRayJobRunRspData>(
        platform::EmbedFlat<RunBlock>(), platform::Field("RayLog", &GetRayJobRunRspData::RayLog),
        platform::Field("ReleaseVersion", &GetRayJobRunRspData::ReleaseVersion,
                        platform::kOmitEmpty),
        platform::Field("RaySubmitData", &GetRayJobRunRspData::RaySubmitData),
        platform::Field("ResourceUsage", &GetRayJobRunRspData::ResourceUsage),
        platform::Field("GpuResourceUsage", &GetRayJobRunRspData::GpuResourceUsage,
                        platform::kOmitEmpty));
  }
};

// One row of the Spark list; note the keys "jobRunId" and "UsageResource".
struct ListJobRunResponseBodyJobRun {
  std::string AppId;
  std::string AppName;
  std::string AppStatus;
  std::string JobRunId;
  std::string SubmitTime;
  std::string StartTime;
  std::string EndTime;
  std::string ReleaseVersion;
  std::int64_t ResourceUsage = 0;
  std::int64_t GpuResourceUsage = 0;

  static constexpr auto Fields() {
    return platform::Table<ListJobRunResponseBodyJobRun>(
        platform::Field("AppId", &ListJobRunResponseBodyJobRun::AppId, platform::kOmitEmpty),
        platform::Field("AppName", &ListJobRunResponseBodyJobRun::AppName, platform::kOmitEmpty),
        platform::Field("AppStatus", &ListJobRunResponseBodyJobRun::AppStatus,
                        platform::kOmitEmpty),
        platform::Field("jobRunId", &ListJobRunResponseBodyJobRun::JobRunId, platform::kOmitEmpty),
        platform::Field("SubmitTime", &ListJobRunResponseBodyJobRun::SubmitTime,
                        platform::kOmitEmpty),
        platform::Field("StartTime", &ListJobRunResponseBodyJobRun::StartTime),
        platform::Field("EndTime", &ListJobRunResponseBodyJobRun::EndTime),
        platform::Field("ReleaseVersion", &ListJobRunResponseBodyJobRun::ReleaseVersion,
                        platform::kOmitEmpty),
        platform::Field("UsageResource", &ListJobRunResponseBodyJobRun::ResourceUsage,
                        platform::kOmitEmpty),
        platform::Field("GpuResourceUsage", &ListJobRunResponseBodyJobRun::GpuResourceUsage,
                        platform::kOmitEmpty));
  }
};

// One listed volume.
struct GetJuiceFsRspData {
  std::string JuiceFsId;
  std::string WorkspaceId;
  std::string Name;
  std::string Token;
  std::string PathPattern;
  std::string StorageSize;
  std::string Status;

  static constexpr auto Fields() {
    return platform::Table<GetJuiceFsRspData>(
        platform::Field("JuiceFsId", &GetJuiceFsRspData::JuiceFsId),
        platform::Field("WorkspaceId", &GetJuiceFsRspData::WorkspaceId),
        platform::Field("Name", &GetJuiceFsRspData::Name),
        platform::Field("Token", &GetJuiceFsRspData::Token, platform::kSecret),
        platform::Field("PathPattern", &GetJuiceFsRspData::PathPattern),
        platform::Field("StorageSize", &GetJuiceFsRspData::StorageSize),
        platform::Field("Status", &GetJuiceFsRspData::Status));
  }
};

// One listed sync job.
struct JuiceFsSyncJobRspData {
  std::string WorkspaceId;
  std::string JobId;
  std::string JuiceFsName;
  std::string JuiceFsPath;
  std::string Zo7Url;
  bool ToZo7 = false;
  std::string Status;
  std::string CreatedAt;
  std::string StoppedAt;

  static constexpr auto Fields() {
    return platform::Table<JuiceFsSyncJobRspData>(
        platform::Field("WorkspaceId", &JuiceFsSyncJobRspData::WorkspaceId),
        platform::Field("JobId", &JuiceFsSyncJobRspData::JobId),
        platform::Field("JuiceFsName", &JuiceFsSyncJobRspData::JuiceFsName),
        platform::Field("JuiceFsPath", &JuiceFsSyncJobRspData::JuiceFsPath),
        platform::Field("Zo7Url", &JuiceFsSyncJobRspData::Zo7Url),
        platform::Field("ToZo7", &JuiceFsSyncJobRspData::ToZo7),
        platform::Field("Status", &JuiceFsSyncJobRspData::Status),
        platform::Field("CreatedAt", &JuiceFsSyncJobRspData::CreatedAt),
        platform::Field("StoppedAt", &JuiceFsSyncJobRspData::StoppedAt));
  }
};

struct ListJobRunsResponseBody {
  std::optional<std::vector<ListJobRunResponseBodyJobRun>> JobRuns;
  std::int64_t MaxResults = 0;
  std::int64_t TotalCount = 0;

  static constexpr auto Fields() {
    return platform::Table<ListJobRunsResponseBody>(
        platform::Field("JobRuns", &ListJobRunsResponseBody::JobRuns, platform::kOmitEmpty),
        platform::Field("MaxResults", &ListJobRunsResponseBody::MaxResults, platform::kOmitEmpty),
        platform::Field("TotalCount", &ListJobRunsResponseBody::TotalCount, platform::kOmitEmpty));
  }
};

struct ListFlinkJobRspData {
  std::int64_t MaxResults = 0;
  std::int64_t TotalCount = 0;
  std::optional<std::vector<GetFlinkJobRunRspData>> JobRuns;

  static constexpr auto Fields() {
    return platform::Table<ListFlinkJobRspData>(
        platform::Field("MaxResults", &ListFlinkJobRspData::MaxResults, platform::kOmitEmpty),
        platform::Field("TotalCount", &ListFlinkJobRspData::TotalCount, platform::kOmitEmpty),
        platform::Field("JobRuns", &ListFlinkJobRspData::JobRuns, platform::kOmitEmpty));
  }
};

struct ListRayJobRspData {
  std::int64_t MaxResults = 0;
  std::int64_t TotalCount = 0;
  std::optional<std::vector<GetRayJobRunRspData>> JobRuns;

  static constexpr auto Fields() {
    return platform::Table<ListRayJobRspData>(
        platform::Field("MaxResults", &ListRayJobRspData::MaxResults, platform::kOmitEmpty),
        platform::Field("TotalCount", &ListRayJobRspData::TotalCount, platform::kOmitEmpty),
        platform::Field("JobRuns", &ListRayJobRspData::JobRuns, platform::kOmitEmpty));
  }
};

struct ListJuiceFsRspData {
  std::int64_t MaxResults = 0;
  std::int64_t TotalCount = 0;
  std::optional<std::vector<GetJuiceFsRspData>> JuiceFss;

  static constexpr auto Fields() {
    return platform::Table<ListJuiceFsRspData>(
        platform::Field("MaxResults", &ListJuiceFsRspData::MaxResults, platform::kOmitEmpty),
        platform::Field("TotalCount", &ListJuiceFsRspData::TotalCount, platform::kOmitEmpty),
        platform::Field("JuiceFss", &ListJuiceFsRspData::JuiceFss, platform::kOmitEmpty));
  }
};

struct ListJuiceFsSyncJobRspData {
  std::int64_t MaxResults = 0;
  std::int64_t TotalCount = 0;
  std::optional<std::vector<JuiceFsSyncJobRspData>> Jobs;

  static constexpr auto Fields() {
    return platform::Table<ListJuiceFsSyncJobRspData>(
        platform::Field("MaxResults", &ListJuiceFsSyncJobRspData::MaxResults, platform::kOmitEmpty),
        platform::Field("TotalCount", &ListJuiceFsSyncJobRspData::TotalCount, platform::kOmitEmpty),
        platform::Field("Jobs", &ListJuiceFsSyncJobRspData::Jobs, platform::kOmitEmpty));
  }
};

// The workspace's own attributes, embedded in the workspace answer.
struct WorkspaceData {
  std::string WorkspaceId;
  std::string WorkspaceName;
  std::string Status;
  std::string PaymentType;
  std::string CreateTime;
  std::int64_t RunningTime = 0;
  std::string AccountId;
  std::string Region;
  std::int64_t ResourceSpec = 0;
  std::int64_t FixedResourceSpec = 0;
  std::int64_t ElasticResourceSpec = 0;
  std::string ElasticResourceInstanceId;
  std::string ElasticResourceStatus;
  std::string ComputeUnit;
  std::string HistoryServer;
  std::string FlinkHistoryServer;
  std::int64_t AllocatedResources = 0;
  std::string GpuType;
  std::int64_t AllocatedGpuResources = 0;
  std::string GrafanaDashboard;
  std::string FlinkGrafanaDashboard;
  std::int64_t GpuResourceSpec = 0;
  std::int64_t GpuFixedResourceSpec = 0;
  std::int64_t GpuElasticResourceSpec = 0;

  static constexpr auto Fields() {
    return platform::Table<WorkspaceData>(
        platform::Field("WorkspaceId", &WorkspaceData::WorkspaceId),
        platform::Field("WorkspaceName", &WorkspaceData::WorkspaceName),
        platform::Field("Status", &WorkspaceData::Status),
        platform::Field("PaymentType", &WorkspaceData::PaymentType),
        platform::Field("CreateTime", &WorkspaceData::CreateTime),
        platform::Field("RunningTime", &WorkspaceData::RunningTime),
        platform::Field("AccountId", &WorkspaceData::AccountId),
        platform::Field("Region", &WorkspaceData::Region),
        platform::Field("ResourceSpec", &WorkspaceData::ResourceSpec),
        platform::Field("FixedResourceSpec", &WorkspaceData::FixedResourceSpec),
        platform::Field("ElasticResourceSpec", &WorkspaceData::ElasticResourceSpec),
        platform::Field("ElasticResourceInstanceId", &WorkspaceData::ElasticResourceInstanceId),
        platform::Field("ElasticResourceStatus", &WorkspaceData::ElasticResourceStatus),
        platform::Field("ComputeUnit", &WorkspaceData::ComputeUnit),
        platform::Field("HistoryServer", &WorkspaceData::HistoryServer),
        platform::Field("FlinkHistoryServer", &WorkspaceData::FlinkHistoryServer),
        platform::Field("AllocatedResources", &WorkspaceData::AllocatedResources),
        platform::Field("GpuType", &WorkspaceData::GpuType),
        platform::Field("AllocatedGpuResources", &WorkspaceData::AllocatedGpuResources),
        platform::Field("GrafanaDashboard", &WorkspaceData::GrafanaDashboard),
        platform::Field("FlinkGrafanaDashboard", &WorkspaceData::FlinkGrafanaDashboard),
        platform::Field("GpuResourceSpec", &WorkspaceData::GpuResourceSpec),
        platform::Field("GpuFixedResourceSpec", &WorkspaceData::GpuFixedResourceSpec),
        platform::Field("GpuElasticResourceSpec", &WorkspaceData::GpuElasticResourceSpec));
  }
};

struct DetailWorkspaceResponseData : WorkspaceData {
  std::string SparkUser;
  std::string SparkPassword;
  std::string EndPoint;
  std::int64_t UsedResources = 0;
  std::int64_t UsedGpuResources = 0;
  std::int64_t MaxCu = 0;
  std::int64_t T4MaxCu = 0;
  std::int64_t V100MaxCu = 0;
  std::int64_t T4MaxGpu = 0;
  std::int64_t V100MaxGpu = 0;
  std::int64_t MinCu = 0;
  bool RunningJob = false;

  static constexpr auto Fields() {
    return platform::Table<DetailWorkspaceResponseData>(
        platform::Embed<WorkspaceData>(),
        platform::Field("SparkUser", &DetailWorkspaceResponseData::SparkUser),
        platform::Field("SparkPassword", &DetailWorkspaceResponseData::SparkPassword,
                        platform::kSecret),
        platform::Field("EndPoint", &DetailWorkspaceResponseData::EndPoint),
        platform::Field("UsedResources", &DetailWorkspaceResponseData::UsedResources),
        platform::Field("UsedGpuResources", &DetailWorkspaceResponseData::UsedGpuResources),
        platform::Field("MaxCu", &DetailWorkspaceResponseData::MaxCu),
        platform::Field("T4MaxCu", &DetailWorkspaceResponseData::T4MaxCu),
        platform::Field("V100MaxCu", &DetailWorkspaceResponseData::V100MaxCu),
        platform::Field("T4MaxGpu", &DetailWorkspaceResponseData::T4MaxGpu),
        platform::Field("V100MaxGpu", &DetailWorkspaceResponseData::V100MaxGpu),
        platform::Field("MinCu", &DetailWorkspaceResponseData::MinCu),
        platform::Field("RunningJob", &DetailWorkspaceResponseData::RunningJob));
  }
};

// The JSON head of a driver-log answer (lower-case keys).
struct SparkLogResponseMetaV1 {
  std::int64_t Count = 0;
  std::int64_t Total = 0;
  std::int64_t Position = 0;
  std::string Page;
  std::string Size;
  std::string From;
  std::string Tail;
  std::int64_t Version = 0;

  static constexpr auto Fields() {
    return platform::Table<SparkLogResponseMetaV1>(
        platform::Field("count", &SparkLogResponseMetaV1::Count),
        platform::Field("total", &SparkLogResponseMetaV1::Total),
        platform::Field("position", &SparkLogResponseMetaV1::Position),
        platform::Field("page", &SparkLogResponseMetaV1::Page),
        platform::Field("size", &SparkLogResponseMetaV1::Size),
        platform::Field("from", &SparkLogResponseMetaV1::From),
        platform::Field("tail", &SparkLogResponseMetaV1::Tail),
        platform::Field("version", &SparkLogResponseMetaV1::Version));
  }
};

// The parameters of a driver-log query; some travel as URL query parameters, never as JSON.
// The table serves the value text only.
struct SparkLogRequest {
  std::string WorkspaceId;
  std::string JobName;
  std::string PodName;
  std::string PodType;
  std::string FileType;
  std::string Stream;
  std::int64_t Page = 0;
  std::int64_t Size = 0;
  std::int64_t From = 0;
  bool Desc = false;
  std::string Content;
  std::int64_t CreatedTime = 0;

  static constexpr auto Fields() {
    return platform::Table<SparkLogRequest>(
        platform::Field("WorkspaceId", &SparkLogRequest::WorkspaceId),
        platform::Field("JobName", &SparkLogRequest::JobName),
        platform::Field("PodName", &SparkLogRequest::PodName),
        platform::Field("PodType", &SparkLogRequest::PodType),
        platform::Field("FileType", &SparkLogRequest::FileType),
        platform::Field("Stream", &SparkLogRequest::Stream),
        platform::Field("Page", &SparkLogRequest::Page),
        platform::Field("Size", &SparkLogRequest::Size),
        platform::Field("From", &SparkLogRequest::From),
        platform::Field("Desc", &SparkLogRequest::Desc),
        platform::Field("Content", &SparkLogRequest::Content),
        platform::Field("CreatedTime", &SparkLogRequest::CreatedTime));
  }
};

// The envelope of every decoded answer; only the type of Data differs.
template <class D>
struct Envelope {
  std::int64_t Code = 0;
  std::string Message;
  std::string RequestId;
  D Data;

  static constexpr auto Fields() {
    return platform::Table<Envelope>(
        platform::Field("Code", &Envelope::Code), platform::Field("Message", &Envelope::Message),
        platform::Field("RequestId", &Envelope::RequestId),
        // Declared omitted-when-empty, which a nested record never is.
        platform::Field("Data", &Envelope::Data, platform::kOmitEmpty));
  }
};

// What an answer says of itself besides its Data: the document of an action whose answer
// carries no record.
struct AnswerHead {
  std::int64_t Code = 0;
  std::string Message;
  std::string RequestId;

  static constexpr auto Fields() {
    return platform::Table<AnswerHead>(platform::Field("Code", &AnswerHead::Code),
                                       platform::Field("Message", &AnswerHead::Message),
                                       platform::Field("RequestId", &AnswerHead::RequestId));
  }
};

using HttpResponse = Envelope<CommonResponseBody>;
using GetJobRunResponse = Envelope<GetJobRunResponseBodyJobRun>;
using ListJobRunsResponse = Envelope<ListJobRunsResponseBody>;
using DetailWorkspaceResponse = Envelope<DetailWorkspaceResponseData>;
using SubmitFlinkJobRsp = Envelope<SubmitFlinkJobRspData>;
using GetFlinkJobRunRsp = Envelope<GetFlinkJobRunRspData>;
using ListFlinkJobRsp = Envelope<ListFlinkJobRspData>;
using SubmitRayJobRsp = Envelope<SubmitRayJobRspData>;
using GetRayJobRunRsp = Envelope<GetRayJobRunRspData>;
using ListRayJobRsp = Envelope<ListRayJobRspData>;
using ListJuiceFsRsp = Envelope<ListJuiceFsRspData>;
using ListJuiceFsSyncJobRsp = Envelope<ListJuiceFsSyncJobRspData>;

// Decodes an answer body into its record; fails on anything but one JSON object whose
// values have the types of the record's fields (including the literal null).
template <platform::Record R>
platform::Status Convert(std::string_view in, R& out) {
  return platform::FromJson(in, out);
}

}  // namespace datas
