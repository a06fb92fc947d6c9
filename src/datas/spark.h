// The Spark records: the submission, its start request, one run as the service reports it,
// and the list answer with its rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datas/common.h"
#include "datas/engines.h"
#include "platform/record.h"

namespace datas {

// A Spark submission; every field is always written.
struct SparkSubmitData {
  std::string Name;
  // Cores, memory and executor count have no "unset" state: a number left alone is 0 and a memory
  // size left alone is an empty string, and both are written that way.
  std::int64_t SparkDriverCores = 0;
  std::string SparkDriverMemory;
  std::int64_t SparkExecutorCores = 0;
  std::string SparkExecutorMemory;
  std::int64_t SparkNumExecutors = 0;
  std::string Class;
  std::string AppResource;
  // The lists are plain members and not optionals, so a submission can't tell "not given" from
  // "given but empty".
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

  // The member pointers tie each row to a type as well as a name, so changing a member's type
  // changes how its key is handled without any edit here. None of the rows carries a flag; adding
  // kOmitEmpty to one would make its key vanish for empty values.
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

// Adds the key pair, the release and the submission to what BaseRequestData holds. The submission
// is nested whole under one key, so what appears inside it is decided by SparkSubmitData::Fields()
// and not by this table.
struct StartJobRunRequest : BaseRequestData {
  std::string AccessKeyId;
  std::string AccessKeySecret;
  std::string ReleaseVersion;
  // The type is written with its namespace because the member has the same name. Inside the struct
  // the plain name means the member once it is declared, so an unqualified type here would change
  // meaning within the class, which the language does not allow.
  datas::SparkSubmitData SparkSubmitData;

  // The base has to be embedded explicitly: inheriting from it gives this struct its members, but
  // the rows below name only the members added here. Flags are set per row, so kSecret on
  // AccessKeySecret covers no other field, and a new credential needs the flag on its own row.
  static constexpr auto Fields() {
    return platform::Table<StartJobRunRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("AccessKeyId", &StartJobRunRequest::AccessKeyId),
        platform::Field("AccessKeySecret", &StartJobRunRequest::AccessKeySecret, platform::kSecret),
        platform::Field("ReleaseVersion", &StartJobRunRequest::ReleaseVersion),
        platform::Field("SparkSubmitData", &StartJobRunRequest::SparkSubmitData));
  }
};

// One Spark run as the service reports it.
struct GetJobRunResponseBodyJobRun {
  // The identifying strings are left out when empty, so a missing key and an empty string mean the
  // same to a reader of this record.
  std::string JobRunId;
  std::string WorkspaceId;
  std::string Name;
  std::string CodeType;
  std::string State;
  // Unlike State above it, this is written even when empty, so a run without an error still shows
  // the key with an empty value.
  std::string ErrorReason;
  std::string SubmitTime;
  std::string StartTime;
  // Written even when empty, while SubmitTime and StartTime are dropped when empty. A run with no
  // end time therefore shows an empty EndTime and not a missing one.
  std::string EndTime;
  // A running time of 0 counts as empty and is left out, so an absent key can't be told from a run
  // that took 0.
  std::int64_t RunningTime = 0;
  std::string WebUI;
  std::string ReleaseVersion;
  datas::SparkSubmitData SparkSubmitData;
  // Both usage figures are written at 0 as well, unlike the same figures in a list row, which are
  // dropped at 0.
  std::int64_t ResourceUsage = 0;
  std::int64_t GpuResourceUsage = 0;

  // The engine constant sits on the run record here, whereas for Ray it sits on the submission
  // type; SparkSubmitData itself has none.
  static constexpr JobEngine kEngine = JobEngine::kSpark;

  // The flags differ from row to row on purpose of output shape: removing or adding kOmitEmpty
  // changes which keys appear for a run with empty values, so a new row needs that choice made for
  // it.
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

// One row of the Spark list; note the keys "jobRunId" and "UsageResource".
struct ListJobRunResponseBodyJobRun {
  std::string AppId;
  std::string AppName;
  std::string AppStatus;
  // The key for this member starts with a small "j", while the single-run record uses "JobRunId"
  // for the same member name. Making the two alike would break the match with the list's key.
  std::string JobRunId;
  std::string SubmitTime;
  // Written even when empty, as EndTime is. The single-run record drops an empty StartTime, so the
  // two tables can't simply be shared.
  std::string StartTime;
  std::string EndTime;
  std::string ReleaseVersion;
  // Stored under "UsageResource" here but under "ResourceUsage" in the single-run record;
  // GpuResourceUsage keeps one key in both. A row with usage 0 has neither key.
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

struct ListJobRunsResponseBody {
  // The optional separates "no list at all" from a list with no rows, so code must check that it
  // holds a value before going through the rows.
  std::optional<std::vector<ListJobRunResponseBodyJobRun>> JobRuns;
  std::int64_t MaxResults = 0;
  // Nothing here ties this to the number of rows in JobRuns, so it must not be used as the
  // vector's size. Being kOmitEmpty, a total of 0 leaves no key.
  std::int64_t TotalCount = 0;

  static constexpr auto Fields() {
    return platform::Table<ListJobRunsResponseBody>(
        platform::Field("JobRuns", &ListJobRunsResponseBody::JobRuns, platform::kOmitEmpty),
        platform::Field("MaxResults", &ListJobRunsResponseBody::MaxResults, platform::kOmitEmpty),
        platform::Field("TotalCount", &ListJobRunsResponseBody::TotalCount, platform::kOmitEmpty));
  }
};

using GetJobRunResponse = Envelope<GetJobRunResponseBodyJobRun>;
using ListJobRunsResponse = Envelope<ListJobRunsResponseBody>;

}  // namespace datas
