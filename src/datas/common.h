// What every engine's records build on: the request base and the answer envelope with its
// head, the shared run block and run requests (get, list, cancel), the list and map types,
// and Convert, the decoder callers use on answer bodies.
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

// Embedded first in every request record.
struct BaseRequestData {
  std::string WorkspaceId;

  static constexpr auto Fields() {
    return platform::Table<BaseRequestData>(
        platform::Field("WorkspaceId", &BaseRequestData::WorkspaceId));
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

struct ListJobRunsRequest : BaseRequestData {
  std::int64_t MaxResults = 0;

  static constexpr auto Fields() {
    return platform::Table<ListJobRunsRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("MaxResults", &ListJobRunsRequest::MaxResults, platform::kOmitEmpty));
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

struct CommonResponseBody {
  std::string JobRunId;

  static constexpr auto Fields() {
    return platform::Table<CommonResponseBody>(
        platform::Field("JobRunId", &CommonResponseBody::JobRunId, platform::kOmitEmpty));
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

// Decodes an answer body into its record; fails on anything but one JSON object whose
// values have the types of the record's fields (including the literal null).
template <platform::Record R>
platform::Status Convert(std::string_view in, R& out) {
  return platform::FromJson(in, out);
}

}  // namespace datas
