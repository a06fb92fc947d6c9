// The Spark driver-log records: the parameters of a log query, which travel in the URL,
// and the JSON head of a log answer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/record.h"

namespace datas {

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

}  // namespace datas
