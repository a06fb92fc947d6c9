// The sync-job (juicefs-sync) records: the create and list requests, one sync job as the
// service reports it, and the list answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datas/common.h"
#include "platform/record.h"

namespace datas {

// Unlike the other lists, a MaxResults of 0 is sent.
struct ListJuiceFsSyncJobRequest : BaseRequestData {
  // A caller that never sets this still sends the key with 0. Adding kOmitEmpty to its row would
  // drop the key in that case and change the request.
  std::int64_t MaxResults = 0;

  static constexpr auto Fields() {
    return platform::Table<ListJuiceFsSyncJobRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("MaxResults", &ListJuiceFsSyncJobRequest::MaxResults));
  }
};

struct CreateJuiceFsSyncJobRequest : BaseRequestData {
  // The request carries two separate key pairs, this one and the Zo7 pair below. This one has no
  // kOmitEmpty, so both of its keys are present even when the strings are empty.
  std::string AccessKeyId;
  std::string AccessKeySecret;
  std::string JuiceFsName;
  std::string JuiceFsToken;
  // An empty path is left out of the request, whereas an empty JuiceFsName or JuiceFsToken is
  // still written.
  std::string JuiceFsPath;
  std::string Zo7Url;
  // The Zo7 pair may be absent: each half is dropped on its own when empty, so setting only one of
  // them sends only that one. Nothing here checks that they come together.
  std::string Zo7AccessKeyId;
  std::string Zo7AccessKeySecret;
  // Written for false too, so the request states the choice outright and never relies on a missing
  // key.
  bool ToZo7 = false;
  // The worker figures have no lower bound here; left unset, each one is sent as 0.
  std::int64_t WorkerNum = 0;
  std::int64_t WorkerCpu = 0;
  std::int64_t WorkerMem = 0;

  // Flags combine with |, as on Zo7AccessKeySecret, which is both left out when empty and marked
  // secret. JuiceFsToken is marked secret only, so its key stays even for an empty token.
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

// One listed sync job.
struct JuiceFsSyncJobRspData {
  // Repeats the file system name, path, Zo7Url and ToZo7 of the create request, but none of its
  // keys, its token or its worker figures.
  std::string WorkspaceId;
  std::string JobId;
  std::string JuiceFsName;
  std::string JuiceFsPath;
  std::string Zo7Url;
  bool ToZo7 = false;
  std::string Status;
  std::string CreatedAt;
  // With no flag on any row of this table, a job that has no stop time shows an empty string here
  // and not a missing key.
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

struct ListJuiceFsSyncJobRspData {
  std::int64_t MaxResults = 0;
  std::int64_t TotalCount = 0;
  // Empty optional means the answer had no list, which differs from a list with no jobs; check for
  // a value before reading it.
  std::optional<std::vector<JuiceFsSyncJobRspData>> Jobs;

  // All three rows are kOmitEmpty, so counts of 0 and an absent list leave their keys out.
  static constexpr auto Fields() {
    return platform::Table<ListJuiceFsSyncJobRspData>(
        platform::Field("MaxResults", &ListJuiceFsSyncJobRspData::MaxResults, platform::kOmitEmpty),
        platform::Field("TotalCount", &ListJuiceFsSyncJobRspData::TotalCount, platform::kOmitEmpty),
        platform::Field("Jobs", &ListJuiceFsSyncJobRspData::Jobs, platform::kOmitEmpty));
  }
};

using ListJuiceFsSyncJobRsp = Envelope<ListJuiceFsSyncJobRspData>;

}  // namespace datas
