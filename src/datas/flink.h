// The Flink records: the deployment, its submit and control (restart, suspend) requests,
// and the submit, run and list answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datas/common.h"
#include "platform/record.h"

namespace datas {

// Restart or suspend of one Flink run.
struct ControlJobRunRequest : BaseRequestData {
  std::string JobRunId;

  static constexpr auto Fields() {
    return platform::Table<ControlJobRunRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("JobRunId", &ControlJobRunRequest::JobRunId));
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

using SubmitFlinkJobRsp = Envelope<SubmitFlinkJobRspData>;
using GetFlinkJobRunRsp = Envelope<GetFlinkJobRunRspData>;
using ListFlinkJobRsp = Envelope<ListFlinkJobRspData>;

}  // namespace datas
