// The shared-volume (juicefs) records: the create, list and delete requests, one volume as
// the service reports it, and the list answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datas/common.h"
#include "platform/record.h"

namespace datas {

// The inherited part holds what the other requests share, such as the WorkspaceId the volume
// client sets before the call. The count typed after --list ends up in MaxResults.
struct ListJuiceFsRequest : BaseRequestData {
  std::int64_t MaxResults = 0;

  // The table pairs a wire name with a pointer to a member, so it is tied to no object and can be
  // built at compile time. Inheriting the base does not put its fields in the table; the Embed
  // entry does that, and without it the workspace id would be missing.
  static constexpr auto Fields() {
    return platform::Table<ListJuiceFsRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("MaxResults", &ListJuiceFsRequest::MaxResults, platform::kOmitEmpty));
  }
};

// JuiceFsId is the service's id, not the volume's name; the list prints it in the VelkId column,
// and that is the value to pass to --delete.
struct DeleteJuiceFsRequest : BaseRequestData {
  std::string JuiceFsId;

  static constexpr auto Fields() {
    return platform::Table<DeleteJuiceFsRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("JuiceFsId", &DeleteJuiceFsRequest::JuiceFsId));
  }
};

// Filled from two sources: the access key pair comes from the connection, the other members from
// the command line.
struct CreateJuiceFsRequest : BaseRequestData {
  std::string AccessKeyId;
  std::string AccessKeySecret;
  std::string Name;
  std::string Token;
  // Comes from --sub-path, which the option check requires to begin with a slash.
  std::string PathPattern;
  // Kept as the text the user typed; nothing here turns it into a number or checks its unit.
  std::string StorageSize;

  static constexpr auto Fields() {
    return platform::Table<CreateJuiceFsRequest>(
        platform::Embed<BaseRequestData>(),
        platform::Field("AccessKeyId", &CreateJuiceFsRequest::AccessKeyId),
        platform::Field("AccessKeySecret", &CreateJuiceFsRequest::AccessKeySecret,
                        platform::kSecret),
        platform::Field("Name", &CreateJuiceFsRequest::Name),
        platform::Field("Token", &CreateJuiceFsRequest::Token, platform::kSecret),
        platform::Field("PathPattern", &CreateJuiceFsRequest::PathPattern),
        platform::Field("StorageSize", &CreateJuiceFsRequest::StorageSize));
  }
};

// One listed volume.
struct GetJuiceFsRspData {
  std::string JuiceFsId;
  std::string WorkspaceId;
  std::string Name;
  // The secret mark in the table covers printing that goes through the table. The list builds its
  // cell straight from this member, so it has to mask the token itself.
  std::string Token;
  std::string PathPattern;
  std::string StorageSize;
  std::string Status;

  static constexpr auto Fields() {
    return platform::Table<GetJuiceFsRspData>(
        platform::Field("JuiceFsId", &GetJuiceFsRspData::JuiceFsId),
        platform::Field("WorkspaceId", &GetJuiceFsRspData::WorkspaceId),
        platform::Field("Name", &GetJuiceFsRspData::Name),
        platform::Field("Token", &GetJuiceFsRspData::Token, platform::kSecret),
        platform::Field("PathPattern", &GetJuiceFsRspData::PathPattern),
        platform::Field("StorageSize", &GetJuiceFsRspData::StorageSize),
        platform::Field("Status", &GetJuiceFsRspData::Status));
  }
};

struct ListJuiceFsRspData {
  std::int64_t MaxResults = 0;
  std::int64_t TotalCount = 0;
  // Optional, so an answer without a list can be told from one with an empty list. The volume
  // client names this entry as "JuiceFss" when it shows the list, so the two spellings must change
  // together.
  std::optional<std::vector<GetJuiceFsRspData>> JuiceFss;

  static constexpr auto Fields() {
    return platform::Table<ListJuiceFsRspData>(
        platform::Field("MaxResults", &ListJuiceFsRspData::MaxResults, platform::kOmitEmpty),
        platform::Field("TotalCount", &ListJuiceFsRspData::TotalCount, platform::kOmitEmpty),
        platform::Field("JuiceFss", &ListJuiceFsRspData::JuiceFss, platform::kOmitEmpty));
  }
};

using ListJuiceFsRsp = Envelope<ListJuiceFsRspData>;

}  // namespace datas
