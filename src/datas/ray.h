// The Ray records: the submission, its submit request, and the submit, run and list
// answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datas/common.h"
#include "datas/engines.h"
#include "datas/run_records.h"
#include "platform/record.h"

namespace datas {

// A Ray submission; every field is always written.
struct RaySubmitData {
  std::string Name;
  // The counts start at 0 and the table puts no kOmitEmpty on them, so a count the caller never
  // set goes out as 0 instead of being left out.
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

  // These constants belong to the type and not to one submission. They are static and have no row
  // in Fields(), so they are not part of the written record.
  static constexpr JobEngine kEngine = JobEngine::kRay;
  // The request key and the record key hold the same text here but are separate constants, so
  // changing one leaves the other as it was.
  static constexpr std::string_view kRequestKey = "RaySubmitData";
  static constexpr std::string_view kRecordKey = "RaySubmitData";
  static constexpr std::string_view kLogKey = "RayLog";
  static constexpr bool kGpus = true;

  // Pairs each key with the member that holds its value. The quoted key is the outside name, so a
  // member can be renamed without changing the record as long as its string stays. A new member
  // needs its own row here, or it is left out of the table without any compile error.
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

using SubmitRayJobRequest = StartRunRequest<RaySubmitData>;
using SubmitRayJobRspData = SubmittedRun<RaySubmitData>;
using GetRayJobRunRspData = RunOf<RaySubmitData>;
using ListRayJobRspData = RunList<RaySubmitData>;

using SubmitRayJobRsp = Envelope<SubmitRayJobRspData>;
using GetRayJobRunRsp = Envelope<GetRayJobRunRspData>;
using ListRayJobRsp = Envelope<ListRayJobRspData>;

}  // namespace datas
