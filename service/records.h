// The service's own records, beside the shared ones of datas: the version answer, the
// bodies of the test switches and the recorded form of a received request. Written and
// read with the same codec as every service record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "datas/common.h"
#include "datas/sync_jobs.h"
#include "platform/record.h"

namespace service {

struct ClientVersionData {
  std::string LatestVersion;
  std::string ClientVersion;
  bool NeedUpgrade = false;

  static constexpr auto Fields() {
    using S = ClientVersionData;
    return platform::Table<S>(platform::Field("LatestVersion", &S::LatestVersion),
                              platform::Field("ClientVersion", &S::ClientVersion),
                              platform::Field("NeedUpgrade", &S::NeedUpgrade));
  }
};

// The answer of "GetClientVersion", in the envelope of every answer.
using ClientVersionResponse = datas::Envelope<ClientVersionData>;

// The answer of "CreateJuiceFs": the new volume without its token, since the client shows
// this answer to the user as it comes.
struct CreatedJuiceFsData {
  std::string JuiceFsId;
  std::string WorkspaceId;
  std::string Name;
  std::string PathPattern;
  std::string StorageSize;
  std::string Status;

  static constexpr auto Fields() {
    using S = CreatedJuiceFsData;
    return platform::Table<S>(
        platform::Field("JuiceFsId", &S::JuiceFsId),
        platform::Field("WorkspaceId", &S::WorkspaceId), platform::Field("Name", &S::Name),
        platform::Field("PathPattern", &S::PathPattern),
        platform::Field("StorageSize", &S::StorageSize), platform::Field("Status", &S::Status));
  }
};
using CreateJuiceFsResponse = datas::Envelope<CreatedJuiceFsData>;

// The answer of "DeleteJuiceFs".
struct DeletedJuiceFsData {
  std::string JuiceFsId;

  static constexpr auto Fields() {
    return platform::Table<DeletedJuiceFsData>(
        platform::Field("JuiceFsId", &DeletedJuiceFsData::JuiceFsId));
  }
};
using DeleteJuiceFsResponse = datas::Envelope<DeletedJuiceFsData>;

// The answer of "CreateJuiceFsJob": the new sync job as it would be listed.
using CreateJuiceFsSyncJobResponse = datas::Envelope<datas::JuiceFsSyncJobRspData>;

// POST /admin/fault: {"action":"GetJobRun","mode":"code","code":5001,"message":"boom",
// "delay_ms":0,"count":1}
struct AdminFaultRequest {
  std::string action;
  std::string mode;
  std::int64_t code = 0;
  std::string message;
  std::int64_t delay_ms = 0;
  std::optional<std::int64_t> count;
  std::optional<std::int64_t> retry_after;
  std::int64_t envelope_code = 0;
  std::int64_t after = 0;  // requests answered well before the fault applies

  static constexpr auto Fields() {
    using S = AdminFaultRequest;
    return platform::Table<S>(
        platform::Field("action", &S::action), platform::Field("mode", &S::mode),
        platform::Field("code", &S::code), platform::Field("message", &S::message),
        platform::Field("delay_ms", &S::delay_ms), platform::Field("count", &S::count),
        platform::Field("retry_after", &S::retry_after),
        platform::Field("envelope_code", &S::envelope_code), platform::Field("after", &S::after));
  }
};

// POST /admin/next-run: how the next submitted run of any engine ends, and the id it takes
// when one is given and free (any text: a client must cope with whatever id a service names).
struct AdminNextRun {
  std::string final_state;
  std::int64_t duration_ms = 0;
  std::string ErrorReason;
  std::string JobRunId;

  static constexpr auto Fields() {
    using S = AdminNextRun;
    return platform::Table<S>(platform::Field("final_state", &S::final_state),
                              platform::Field("duration_ms", &S::duration_ms),
                              platform::Field("ErrorReason", &S::ErrorReason),
                              platform::Field("JobRunId", &S::JobRunId));
  }
};

// POST /admin/log: {"run":"jr-...","lines":50000,"grow":false}
struct AdminLogRequest {
  std::string run;
  std::int64_t lines = 0;
  bool grow = false;

  static constexpr auto Fields() {
    using S = AdminLogRequest;
    return platform::Table<S>(platform::Field("run", &S::run), platform::Field("lines", &S::lines),
                              platform::Field("grow", &S::grow));
  }
};

// The log settings that may accompany POST /admin/run beside the run's own fields.
struct AdminRunLog {
  std::optional<std::int64_t> lines;
  bool grow = false;

  static constexpr auto Fields() {
    using S = AdminRunLog;
    return platform::Table<S>(platform::Field("lines", &S::lines),
                              platform::Field("grow", &S::grow));
  }
};

// How a run of POST /admin/run ends: it reports "final_state" once "duration_ms" have passed
// on the service's clock (at once when absent). Both absent: it keeps its State.
struct AdminRunEnding {
  std::optional<std::string> final_state;
  std::optional<std::int64_t> duration_ms;

  static constexpr auto Fields() {
    using S = AdminRunEnding;
    return platform::Table<S>(platform::Field("final_state", &S::final_state),
                              platform::Field("duration_ms", &S::duration_ms));
  }
};

// Which engine a POST /admin/run is for: "spark" (when absent), "flink" or "ray".
struct AdminRunEngine {
  std::string engine;

  static constexpr auto Fields() {
    return platform::Table<AdminRunEngine>(platform::Field("engine", &AdminRunEngine::engine));
  }
};

// POST /admin/clock: {"advance_ms":5000}
struct AdminClockRequest {
  std::int64_t advance_ms = 0;

  static constexpr auto Fields() {
    return platform::Table<AdminClockRequest>(
        platform::Field("advance_ms", &AdminClockRequest::advance_ms));
  }
};

// One line of GET /admin/requests.
struct RecordedRequest {
  std::string method;
  std::string path;
  std::string action;
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // lower-case names; never Authorization
  std::string body;                            // as received, secret values masked
  std::int64_t status = 0;
  std::int64_t at_ms = 0;  // when it arrived, in milliseconds since the service started

  // What the entry holds in memory, near enough to bound a journal of them.
  std::size_t Bytes() const {
    std::size_t n = sizeof *this + method.size() + path.size() + action.size() + body.size();
    for (const auto& [key, value] : query) n += key.size() + value.size() + 64;
    for (const auto& [key, value] : headers) n += key.size() + value.size() + 64;
    return n;
  }

  static constexpr auto Fields() {
    using S = RecordedRequest;
    return platform::Table<S>(
        platform::Field("method", &S::method), platform::Field("path", &S::path),
        platform::Field("action", &S::action), platform::Field("query", &S::query),
        platform::Field("headers", &S::headers), platform::Field("body", &S::body),
        platform::Field("status", &S::status), platform::Field("at_ms", &S::at_ms));
  }
};

}  // namespace service
