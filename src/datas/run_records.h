// The records of an engine whose runs follow the job-run pattern (start, get, cancel, list),
// written once over the engine's submission: its start request, the submit and run answers
// and the list answer. A submission record S says how its engine's records name things:
//   static constexpr JobEngine kEngine;          its row in datas/engines.h
//   static constexpr std::string_view kRequestKey;  the submission's key in the start request
//   static constexpr std::string_view kRecordKey;   the submission's key in the answers
//   static constexpr std::string_view kLogKey;      the key of the run's log address
//   static constexpr bool kGpus;                 whether a run reports the GPUs it took
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "datas/common.h"
#include "datas/engines.h"
#include "platform/record.h"

namespace datas {

template <class S>
concept JobSubmission = platform::Record<S> && requires {
  { S::kEngine } -> std::convertible_to<JobEngine>;
  { S::kRequestKey } -> std::convertible_to<std::string_view>;
  { S::kRecordKey } -> std::convertible_to<std::string_view>;
  { S::kLogKey } -> std::convertible_to<std::string_view>;
  { S::kGpus } -> std::convertible_to<bool>;
};

template <JobSubmission S>
struct StartRunRequest : BaseRequestData {
  std::string AccessKeyId;
  std::string AccessKeySecret;
  std::string ReleaseVersion;
  S Submission;

  static constexpr auto Fields() {
    return platform::Table<StartRunRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("AccessKeyId", &StartRunRequest::AccessKeyId),
        platform::Field("AccessKeySecret", &StartRunRequest::AccessKeySecret, platform::kSecret),
        platform::Field("ReleaseVersion", &StartRunRequest::ReleaseVersion),
        platform::Field(S::kRequestKey, &StartRunRequest::Submission));
  }
};

// The submit answer: the run's leading block and the submission, nothing more.
template <JobSubmission S>
struct SubmittedRun : RunBlock {
  std::string ReleaseVersion;
  S Submission;

  static constexpr auto Fields() {
    return platform::Table<SubmittedRun>(
        platform::EmbedFlat<RunBlock>(),
        platform::Field("ReleaseVersion", &SubmittedRun::ReleaseVersion, platform::kOmitEmpty),
        platform::Field(S::kRecordKey, &SubmittedRun::Submission));
  }
};

// The GPUs a run took, for the engines whose runs report them.
struct GpuUsage {
  std::int64_t GpuResourceUsage = 0;
};
struct NoGpuUsage {};

// One run as the get and list answers report it.
template <JobSubmission S>
struct RunOf : RunBlock, std::conditional_t<S::kGpus, GpuUsage, NoGpuUsage> {
  std::string Log;
  std::string ReleaseVersion;
  S Submission;
  std::int64_t ResourceUsage = 0;

  static constexpr JobEngine kEngine = S::kEngine;

  static constexpr auto Fields() {
    auto leading = [](auto... last) {
      return platform::Table<RunOf>(
          platform::EmbedFlat<RunBlock>(), platform::Field(S::kLogKey, &RunOf::Log),
          platform::Field("ReleaseVersion", &RunOf::ReleaseVersion, platform::kOmitEmpty),
          platform::Field(S::kRecordKey, &RunOf::Submission),
          platform::Field("ResourceUsage", &RunOf::ResourceUsage), last...);
    };
    if constexpr (S::kGpus) {
      return leading(
          platform::Field("GpuResourceUsage", &GpuUsage::GpuResourceUsage, platform::kOmitEmpty));
    } else {
      return leading();
    }
  }
};

template <JobSubmission S>
struct RunList {
  std::int64_t MaxResults = 0;
  std::int64_t TotalCount = 0;
  std::optional<std::vector<RunOf<S>>> JobRuns;

  static constexpr auto Fields() {
    return platform::Table<RunList>(
        platform::Field("MaxResults", &RunList::MaxResults, platform::kOmitEmpty),
        platform::Field("TotalCount", &RunList::TotalCount, platform::kOmitEmpty),
        platform::Field("JobRuns", &RunList::JobRuns, platform::kOmitEmpty));
  }
};

// The run record R's submission, when R is a job-run record of this pattern.
template <class R>
struct SubmissionOfRun {};
template <class S>
struct SubmissionOfRun<RunOf<S>> {
  using type = S;
};

}  // namespace datas
