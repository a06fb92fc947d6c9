// The Ray records: the submission, its submit request, and the submit, run and list
// answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datas/common.h"
#include "platform/record.h"

namespace datas {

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

using SubmitRayJobRsp = Envelope<SubmitRayJobRspData>;
using GetRayJobRunRsp = Envelope<GetRayJobRunRspData>;
using ListRayJobRsp = Envelope<ListRayJobRspData>;

}  // namespace datas
