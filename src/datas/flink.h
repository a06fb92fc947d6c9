// The Flink records: the deployment, its submit and control (restart, suspend) requests,
// and the submit, run and list answers.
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

// Restart or suspend of one Flink run.
struct ControlJobRunRequest : BaseRequestData {
  // Written even when empty, since its row below lacks kOmitEmpty.
  std::string JobRunId;

  static constexpr auto Fields() {
    return platform::Table<ControlJobRunRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("JobRunId", &ControlJobRunRequest::JobRunId));
  }
};

// A Flink deployment, the submission of a Flink run.
struct FlinkDeploymentData {
  std::string Name;
  std::string Image;
  std::string UpgradeMode;
  // The numbers start at 0 and their rows lack kOmitEmpty, so an unset JobCores still goes out as
  // 0.
  std::int64_t JobCores = 0;
  std::string JobMemory;
  std::int64_t TaskCores = 0;
  std::string TaskMemory;
  std::int64_t NumTasks = 0;
  std::int64_t Parallelism = 0;
  std::int64_t NumberOfTaskSlots = 0;
  // Starts out absent, which Strings keeps apart from an empty list.
  Strings FlinkConf;
  Strings Dependencies;
  std::string EntryClass;
  std::string JarUri;
  Strings MainArgs;
  std::string InitialSavepointPath;

  // Picks the row of kJobEngines: kFlink has value 1, so FactsOf returns the second row, whose
  // start action is StartFlinkJobRun. RunOf passes the value on as its own kEngine.
  static constexpr JobEngine kEngine = JobEngine::kFlink;
  // The same record travels under two keys: this one in StartRunRequest, kRecordKey in
  // SubmittedRun and RunOf. JobSubmission demands all five constants, so dropping one stops the
  // aliases below from compiling.
  static constexpr std::string_view kRequestKey = "SubmitData";
  static constexpr std::string_view kRecordKey = "FlinkDeploymentData";
  static constexpr std::string_view kLogKey = "FlinkLog";
  // False makes RunOf derive from the empty NoGpuUsage and leaves GpuResourceUsage out of its
  // table.
  static constexpr bool kGpus = false;

  // One table serves the start request and the submit, get and list answers, so a renamed key
  // changes all of them. The first ten rows, Name to NumberOfTaskSlots, are written whatever they
  // hold; the last six, from FlinkConf on, carry kOmitEmpty and drop out when empty.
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

using FlinkJobRunRequest = StartRunRequest<FlinkDeploymentData>;
using SubmitFlinkJobRspData = SubmittedRun<FlinkDeploymentData>;
using GetFlinkJobRunRspData = RunOf<FlinkDeploymentData>;
using ListFlinkJobRspData = RunList<FlinkDeploymentData>;

using SubmitFlinkJobRsp = Envelope<SubmitFlinkJobRspData>;
using GetFlinkJobRunRsp = Envelope<GetFlinkJobRunRspData>;
using ListFlinkJobRsp = Envelope<ListFlinkJobRspData>;

}  // namespace datas
