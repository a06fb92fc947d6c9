#include "service/actions.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "datas/datas.h"
#include "platform/strings.h"
#include "service/log_generator.h"
#include "service/records.h"
#include "service/router.h"
#include "service/versions.h"

namespace service {
namespace {

// Codes of failed actions; the HTTP status of such answers stays 200, as the client reads
// only the envelope.
constexpr std::int64_t kCodeBadRequest = 400;
constexpr std::int64_t kCodeForbidden = 403;
constexpr std::int64_t kCodeNotFound = 404;

// A fixed creation time keeps workspace reports the same from run to run.
constexpr std::string_view kWorkspaceCreated = "2025-01-01 08:00:00";
constexpr std::int64_t kWorkspaceRunningSeconds = 86'400;

template <class R>
platform::Result<R> decodeRequest(const ActionCall& call) {
  R request;
  if (auto decoded = platform::FromJson(call.in.body, request); !decoded) {
    return platform::Fail("invalid request body: " + decoded.error().Message());
  }
  if (request.WorkspaceId.empty()) return platform::Fail("WorkspaceId is required");
  return request;
}

Outgoing refused(const ActionCall& call, const platform::Error& error) {
  return EnvelopeAnswer(200, kCodeBadRequest, error.Message(), call.request_id);
}

Outgoing notFound(const ActionCall& call, const platform::Error& error) {
  return EnvelopeAnswer(200, kCodeNotFound, error.Message(), call.request_id);
}

Outgoing startJobRun(const ActionCall& call) {
  auto request = decodeRequest<datas::StartJobRunRequest>(call);
  if (!request) return refused(call, request.error());
  const Options& options = call.router.options();
  // The body repeats the key pair that signed the request; a different one is a client fault.
  if (request->AccessKeyId != options.access_key_id) {
    return EnvelopeAnswer(200, kCodeForbidden, "AccessKeyId does not match the signing key",
                          call.request_id);
  }
  if (request->AccessKeySecret != options.access_key_secret) {
    return EnvelopeAnswer(200, kCodeForbidden, "AccessKeySecret does not match the signing key",
                          call.request_id);
  }
  datas::GetJobRunResponse answer;
  answer.RequestId = call.request_id;
  answer.Data = call.router.state().Start(*request);
  return JsonAnswer(answer);
}

Outgoing getJobRun(const ActionCall& call) {
  auto request = decodeRequest<datas::GetJobRunRequest>(call);
  if (!request) return refused(call, request.error());
  auto run = call.router.state().Get(request->WorkspaceId, request->JobRunId);
  if (!run) return notFound(call, run.error());
  datas::GetJobRunResponse answer;
  answer.RequestId = call.request_id;
  answer.Data = std::move(*run);
  return JsonAnswer(answer);
}

Outgoing listJobRuns(const ActionCall& call) {
  auto request = decodeRequest<datas::ListJobRunsRequest>(call);
  if (!request) return refused(call, request.error());
  datas::ListJobRunsResponse answer;
  answer.RequestId = call.request_id;
  answer.Data = call.router.state().List(request->WorkspaceId, request->MaxResults);
  return JsonAnswer(answer);
}

Outgoing cancelJobRun(const ActionCall& call) {
  auto request = decodeRequest<datas::CancelJobRunRequest>(call);
  if (!request) return refused(call, request.error());
  if (!request->JobRunIds || request->JobRunIds->empty()) {
    return refused(call, platform::Error("JobRunIds is required"));
  }
  std::vector<std::string> ids;
  for (const auto& run : *request->JobRunIds) ids.push_back(run.JobRunId);
  if (auto cancelled = call.router.state().Cancel(request->WorkspaceId, ids); !cancelled) {
    return notFound(call, cancelled.error());
  }
  datas::HttpResponse answer;
  answer.RequestId = call.request_id;
  return JsonAnswer(answer);
}

datas::DetailWorkspaceResponseData workspaceData(const ActionCall& call,
                                                 const std::string& workspace) {
  const std::string& base = call.router.baseUrl();
  std::int64_t used = call.router.state().RunningUsage(workspace);
  datas::DetailWorkspaceResponseData data;
  data.WorkspaceId = workspace;
  data.WorkspaceName = "demo-workspace";
  data.Status = "Running";
  data.PaymentType = "PayAsYouGo";
  data.CreateTime = kWorkspaceCreated;
  data.RunningTime = kWorkspaceRunningSeconds;
  data.AccountId = "1000000001";
  data.Region = call.router.options().region;
  data.ResourceSpec = 100;
  data.FixedResourceSpec = 60;
  data.ElasticResourceSpec = 40;
  data.ElasticResourceInstanceId = "eri-demo";
  data.ElasticResourceStatus = "Running";
  data.ComputeUnit = "CU";
  data.HistoryServer = base + "/history";
  data.FlinkHistoryServer = base + "/flink-history";
  data.AllocatedResources = used;
  data.GpuType = "T4";
  data.GrafanaDashboard = base + "/grafana";
  data.FlinkGrafanaDashboard = base + "/flink-grafana";
  data.GpuResourceSpec = 8;
  data.GpuFixedResourceSpec = 4;
  data.GpuElasticResourceSpec = 4;
  data.SparkUser = "spark";
  data.SparkPassword = call.router.sparkPassword();
  data.EndPoint = base;
  data.UsedResources = used;
  data.MaxCu = 100;
  data.T4MaxCu = 64;
  data.V100MaxCu = 32;
  data.T4MaxGpu = 8;
  data.V100MaxGpu = 4;
  data.MinCu = 4;
  data.RunningJob = used > 0;
  return data;
}

Outgoing detailWorkspace(const ActionCall& call) {
  auto request = decodeRequest<datas::DetailWorkspaceRequest>(call);
  if (!request) return refused(call, request.error());
  datas::DetailWorkspaceResponse answer;
  answer.RequestId = call.request_id;
  answer.Data = workspaceData(call, request->WorkspaceId);
  return JsonAnswer(answer);
}

std::string queryValue(const Incoming& in, const std::string& key) {
  auto it = in.query.find(key);
  return it == in.query.end() ? std::string() : it->second;
}

Outgoing getClientVersion(const ActionCall& call) {
  ClientVersionResponse answer;
  answer.RequestId = call.request_id;
  answer.Data.LatestVersion = call.router.options().latest_client_version;
  answer.Data.ClientVersion = queryValue(call.in, "version");
  answer.Data.NeedUpgrade =
      CompareVersions(answer.Data.ClientVersion, answer.Data.LatestVersion) < 0;
  return JsonAnswer(answer);
}

// Log answers are not envelopes: failures are plain text, which no client takes for a meta.
Outgoing plainText(int status, std::string text) {
  Outgoing out;
  out.status = status;
  out.content_type = "text/plain; charset=utf-8";
  out.body = std::move(text);
  return out;
}

Outgoing getSparkLog(const ActionCall& call) {
  std::int64_t numbers[3] = {};
  const char* keys[3] = {"page", "size", "from"};
  for (int i = 0; i < 3; ++i) {
    std::string text = queryValue(call.in, keys[i]);
    auto reading = platform::ParseInt(text);
    if (!reading.ok) return plainText(400, fmt::format("invalid {}: \"{}\"", keys[i], text));
    numbers[i] = reading.value;
  }
  const auto [page, size, from] = numbers;
  std::string pod = queryValue(call.in, "pod");
  constexpr std::string_view kDriverSuffix = "-driver";
  std::string run_id = platform::EndsWith(pod, kDriverSuffix)
                           ? pod.substr(0, pod.size() - kDriverSuffix.size())
                           : std::string();
  auto total = call.router.state().LogTotal(queryValue(call.in, "workspace_id"), run_id);
  if (run_id.empty() || !total) return plainText(404, "pod not found: " + pod);

  LogSlice slice = SliceFor(page, size, from, *total);
  datas::SparkLogResponseMetaV1 meta;
  meta.Count = slice.count;
  meta.Total = *total;
  meta.Position = slice.position;
  // Echoed in decimal, never as received: the meta must hold no "}" before its end.
  meta.Page = std::to_string(page);
  meta.Size = std::to_string(size);
  meta.From = std::to_string(from);
  meta.Version = 1;
  return plainText(200, platform::ToJson(meta) + "\n" + LogText(run_id, slice));
}

constexpr Action kActions[] = {
    {"StartJobRun", "POST", startJobRun},         {"GetJobRun", "POST", getJobRun},
    {"ListJobRuns", "POST", listJobRuns},         {"CancelJobRun", "POST", cancelJobRun},
    {"DetailWorkspace", "POST", detailWorkspace}, {"GetClientVersion", "GET", getClientVersion},
    {"GetSparkLog", "GET", getSparkLog},
};

}  // namespace

const Action* FindAction(std::string_view name) {
  for (const auto& action : kActions) {
    if (action.name == name) return &action;
  }
  return nullptr;
}

Outgoing EnvelopeAnswer(int http_status, std::int64_t code, std::string message,
                        std::string request_id) {
  datas::HttpResponse answer;
  answer.Code = code;
  answer.Message = std::move(message);
  answer.RequestId = std::move(request_id);
  return JsonAnswer(answer, http_status);
}

}  // namespace service
