// The workspace records: the details request, the workspace's attributes and the details
// answer that embeds them.
#pragma once

#include <cstdint>
#include <string>

#include "datas/common.h"
#include "platform/record.h"

namespace datas {

// Adds no member of its own: the base fields are the whole request. It is still a separate type
// with its own table, so a field the details call may need later can be added without touching the
// other requests.
struct DetailWorkspaceRequest : BaseRequestData {
  static constexpr auto Fields() {
    return platform::Table<DetailWorkspaceRequest>(platform::Embed<BaseRequestData>());
  }
};

// The workspace's own attributes, embedded in the workspace answer.
struct WorkspaceData {
  // The text members start empty by themselves, while the integers below need their explicit zero;
  // without it a default-made record would hold indeterminate numbers.
  std::string WorkspaceId;
  std::string WorkspaceName;
  std::string Status;
  std::string PaymentType;
  std::string CreateTime;
  // A plain integer with no unit recorded here, unlike CreateTime, which stays in the service's
  // text form and is not parsed.
  std::int64_t RunningTime = 0;
  std::string AccountId;
  std::string Region;
  // The whole, fixed and elastic amounts are three independent numbers. Nothing in the record adds
  // them up or checks that they agree, so code that changes one must not expect the others to
  // follow.
  std::int64_t ResourceSpec = 0;
  std::int64_t FixedResourceSpec = 0;
  std::int64_t ElasticResourceSpec = 0;
  std::string ElasticResourceInstanceId;
  std::string ElasticResourceStatus;
  std::string ComputeUnit;
  std::string HistoryServer;
  std::string FlinkHistoryServer;
  // What is allocated; the amount in use is a different number, UsedResources, which only the
  // details answer below adds.
  std::int64_t AllocatedResources = 0;
  std::string GpuType;
  std::int64_t AllocatedGpuResources = 0;
  std::string GrafanaDashboard;
  std::string FlinkGrafanaDashboard;
  // The GPU counterparts of the three resource amounts above, equally independent of one another.
  std::int64_t GpuResourceSpec = 0;
  std::int64_t GpuFixedResourceSpec = 0;
  std::int64_t GpuElasticResourceSpec = 0;

  // Each member has one entry here, and a new member needs one too, or code that works from the
  // table will not see it. None of the entries carries the omit-empty mark that the volume list
  // uses for its counts, so zero amounts and empty texts get no special treatment.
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

// Deriving lets code read the attributes directly from the answer, as in data.WorkspaceId, with no
// inner object to go through. The table has to repeat that relation with Embed, since C++
// inheritance alone adds no entries to it.
struct DetailWorkspaceResponseData : WorkspaceData {
  std::string SparkUser;
  // The one entry in this table marked as secret; the mark must stay with it if the table is
  // rearranged, because printing relies on it to mask the value.
  std::string SparkPassword;
  std::string EndPoint;
  std::int64_t UsedResources = 0;
  std::int64_t UsedGpuResources = 0;
  std::int64_t MaxCu = 0;
  // The T4 and V100 limits come in pairs, a Cu figure and a Gpu figure for either type, beside the
  // general MaxCu and MinCu. They are plain values from the answer and nothing here enforces them.
  std::int64_t T4MaxCu = 0;
  std::int64_t V100MaxCu = 0;
  std::int64_t T4MaxGpu = 0;
  std::int64_t V100MaxGpu = 0;
  std::int64_t MinCu = 0;
  // Starts as false, so a record that has not been filled reads as having no running job.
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

using DetailWorkspaceResponse = Envelope<DetailWorkspaceResponseData>;

}  // namespace datas
