#include "service/actions.h"

#include <fmt/format.h>

#include <array>
#include <expected>
#include <utility>
#include <vector>

#include "datas/common.h"
#include "datas/engines.h"
#include "datas/logs.h"
#include "datas/run_records.h"
#include "datas/spark.h"
#include "datas/sync_jobs.h"
#include "datas/volumes.h"
#include "datas/workspace.h"
#include "platform/query_escape.h"
#include "platform/strings.h"
#include "service/log_generator.h"
#include "service/records.h"
#include "service/service_options.h"
#include "service/state.h"
#include "service/versions.h"

namespace service {
namespace {

// Codes of failed actions; the HTTP status of such answers stays 200, as the client reads
// only the envelope.
constexpr std::int64_t kCodeBadRequest = 400;
constexpr std::int64_t kCodeForbidden = 403;
constexpr std::int64_t kCodeNotFound = 404;
constexpr std::int64_t kCodeConflict = 409;  // the request contradicts what the service holds

// A fixed creation time keeps workspace reports the same from run to run.
constexpr std::string_view kWorkspaceCreated = "2025-01-01 08:00:00";
// 86,400 seconds is 24 hours. It is a constant of its own, not computed from the creation time
// above or from the clock, so it never grows.
constexpr std::int64_t kWorkspaceRunningSeconds = 86'400;

// The request record of an action, or the answer that refuses it.
template <class R>
using Decoded = std::expected<R, Outgoing>;

// This helper and the two below differ only in the Code they put in the envelope. The error's own
// message goes to the client word for word, so whatever text the state or the decoder returns
// becomes part of the answer.
Outgoing refused(const ActionCall& call, const platform::Error& error) {
  return EnvelopeAnswer(200, kCodeBadRequest, error.Message(), call.request_id);
}

Outgoing notFound(const ActionCall& call, const platform::Error& error) {
  return EnvelopeAnswer(200, kCodeNotFound, error.Message(), call.request_id);
}

Outgoing conflict(const ActionCall& call, const platform::Error& error) {
  return EnvelopeAnswer(200, kCodeConflict, error.Message(), call.request_id);
}

// Every request names its workspace; those that carry the key pair must carry the one
// that signed them: a different one is a client fault.
template <class R>
Decoded<R> decodeRequest(const ActionCall& call) {
  R request;
  if (auto decoded = platform::FromJson(call.in.body, request); !decoded) {
    return std::unexpected(
        refused(call, platform::Error("invalid request body: " + decoded.error().Message())));
  }
  if (request.WorkspaceId.empty()) {
    return std::unexpected(refused(call, platform::Error("WorkspaceId is required")));
  }
  if constexpr (requires { request.AccessKeySecret; }) {
    const Options& options = call.options;
    if (request.AccessKeyId != options.access_key_id) {
      return std::unexpected(EnvelopeAnswer(
          200, kCodeForbidden, "AccessKeyId does not match the signing key", call.request_id));
    }
    if (request.AccessKeySecret != options.access_key_secret) {
      return std::unexpected(EnvelopeAnswer(
          200, kCodeForbidden, "AccessKeySecret does not match the signing key", call.request_id));
    }
  }
  return request;
}

// `data` is taken by value so that callers can move whole pages of runs into the envelope. Code
// and Message are not set here and keep the defaults of the envelope record.
template <class D>
Outgoing success(const ActionCall& call, D data) {
  datas::Envelope<D> answer;
  answer.RequestId = call.request_id;
  answer.Data = std::move(data);
  return JsonAnswer(answer);
}

// A submit answer holds the leading block of the run and its submission, nothing more.
template <class To, class From>
To sharedBlockOf(const From& run) {
  // Copies by field name, so both record types must have all of these fields. The submission is
  // left out because the caller moves it over separately.
  To to;
  to.JobRunId = run.JobRunId;
  to.WorkspaceId = run.WorkspaceId;
  to.Name = run.Name;
  to.State = run.State;
  to.ErrorReason = run.ErrorReason;
  to.SubmitTime = run.SubmitTime;
  to.StartTime = run.StartTime;
  to.EndTime = run.EndTime;
  to.RunningTime = run.RunningTime;
  to.WebUI = run.WebUI;
  to.ReleaseVersion = run.ReleaseVersion;
  return to;
}

Outgoing startJobRun(const ActionCall& call) {
  auto request = decodeRequest<datas::StartJobRunRequest>(call);
  if (!request) return request.error();
  datas::GetJobRunResponseBodyJobRun run;
  run.WorkspaceId = request->WorkspaceId;
  run.Name = request->SparkSubmitData.Name;
  run.ReleaseVersion = request->ReleaseVersion;
  run.SparkSubmitData = request->SparkSubmitData;
  return success(call, call.state.Start(std::move(run)));
}

// The submit of an engine whose runs follow the job-run pattern; S is its submission.
template <class S>
Outgoing startRun(const ActionCall& call) {
  auto request = decodeRequest<datas::StartRunRequest<S>>(call);
  if (!request) return request.error();
  datas::RunOf<S> run;
  run.WorkspaceId = request->WorkspaceId;
  run.Name = request->Submission.Name;
  run.ReleaseVersion = request->ReleaseVersion;
  run.Submission = request->Submission;
  run = call.state.Start(std::move(run));
  auto data = sharedBlockOf<datas::SubmittedRun<S>>(run);
  data.Submission = std::move(run.Submission);
  return success(call, std::move(data));
}

// The get of any engine: R is the engine's run record.
template <class R>
Outgoing getRun(const ActionCall& call) {
  auto request = decodeRequest<datas::GetJobRunRequest>(call);
  if (!request) return request.error();
  auto run = call.state.Get<R>(request->WorkspaceId, request->JobRunId);
  if (!run) return notFound(call, run.error());
  return success(call, std::move(*run));
}

datas::ListJobRunResponseBodyJobRun sparkRow(const datas::GetJobRunResponseBodyJobRun& run) {
  datas::ListJobRunResponseBodyJobRun row;
  // The application id is derived from the run id by swapping the prefix: "jr-42" gives
  // "spark-42". An id without "jr-" is kept whole, so "x7" gives "spark-x7".
  row.AppId = "spark-" + run.JobRunId.substr(run.JobRunId.starts_with("jr-") ? 3 : 0);
  row.AppName = run.Name;
  row.AppStatus = run.State;
  row.JobRunId = run.JobRunId;
  row.SubmitTime = run.SubmitTime;
  row.StartTime = run.StartTime;
  row.EndTime = run.EndTime;
  row.ReleaseVersion = run.ReleaseVersion;
  row.ResourceUsage = run.ResourceUsage;
  row.GpuResourceUsage = run.GpuResourceUsage;
  return row;
}

Outgoing listJobRuns(const ActionCall& call) {
  auto request = decodeRequest<datas::ListJobRunsRequest>(call);
  if (!request) return request.error();
  auto page = call.state.List<datas::GetJobRunResponseBodyJobRun>(
      request->WorkspaceId, request->MaxResults, call.list_lag);
  datas::ListJobRunsResponseBody data;
  data.MaxResults = request->MaxResults;
  data.TotalCount = page.total;
  data.JobRuns.emplace();
  for (const auto& run : page.items) data.JobRuns->push_back(sparkRow(run));
  return success(call, std::move(data));
}

// The list of an engine whose runs follow the job-run pattern; S is its submission.
template <class S>
Outgoing listRuns(const ActionCall& call) {
  auto request = decodeRequest<datas::ListJobRunsRequest>(call);
  if (!request) return request.error();
  auto page =
      call.state.List<datas::RunOf<S>>(request->WorkspaceId, request->MaxResults, call.list_lag);
  datas::RunList<S> data;
  data.MaxResults = request->MaxResults;
  data.TotalCount = page.total;
  data.JobRuns = std::move(page.items);
  return success(call, std::move(data));
}

// All or nothing, on the action's own engine: an id of another engine's run is unknown.
template <Engine E>
Outgoing cancelRuns(const ActionCall& call) {
  auto request = decodeRequest<datas::CancelJobRunRequest>(call);
  if (!request) return request.error();
  if (!request->JobRunIds || request->JobRunIds->empty()) {
    return refused(call, platform::Error("JobRunIds is required"));
  }
  std::vector<std::string> ids;
  for (const auto& run : *request->JobRunIds) {
    if (!run.JobType.empty() && run.JobType != EngineName(E)) {
      return refused(
          call, platform::Error(fmt::format("JobType \"{}\" does not match {} (expected \"{}\")",
                                            run.JobType, call.in.Header("Action"), EngineName(E))));
    }
    ids.push_back(run.JobRunId);
  }
  if (auto cancelled = call.state.Cancel(E, request->WorkspaceId, ids); !cancelled) {
    return notFound(call, cancelled.error());
  }
  return success(call, datas::CommonResponseBody{});
}

// Restarting and suspending a Flink run.
template <platform::Status (State::*Change)(Engine, const std::string&, const std::string&)>
Outgoing controlFlinkRun(const ActionCall& call) {
  auto request = decodeRequest<datas::ControlJobRunRequest>(call);
  if (!request) return request.error();
  State& state = call.state;
  if (!state.Get(Engine::kFlink, request->WorkspaceId, request->JobRunId)) {
    return notFound(call, platform::Error("job run not found: " + request->JobRunId));
  }
  if (auto changed = (state.*Change)(Engine::kFlink, request->WorkspaceId, request->JobRunId);
      !changed) {
    return conflict(call, changed.error());
  }
  datas::CommonResponseBody data;
  data.JobRunId = request->JobRunId;
  return success(call, std::move(data));
}

Outgoing createJuiceFs(const ActionCall& call) {
  auto request = decodeRequest<datas::CreateJuiceFsRequest>(call);
  if (!request) return request.error();
  if (request->Name.empty()) return refused(call, platform::Error("Name is required"));
  auto volume = call.state.CreateVolume(*request);
  if (!volume) return conflict(call, volume.error());
  CreatedJuiceFsData data;
  data.JuiceFsId = volume->JuiceFsId;
  data.WorkspaceId = volume->WorkspaceId;
  data.Name = volume->Name;
  data.PathPattern = volume->PathPattern;
  data.StorageSize = volume->StorageSize;
  data.Status = volume->Status;
  return success(call, std::move(data));
}

Outgoing deleteJuiceFs(const ActionCall& call) {
  auto request = decodeRequest<datas::DeleteJuiceFsRequest>(call);
  if (!request) return request.error();
  if (auto deleted = call.state.DeleteVolume(request->WorkspaceId, request->JuiceFsId); !deleted) {
    return notFound(call, deleted.error());
  }
  return success(call, DeletedJuiceFsData{request->JuiceFsId});
}

Outgoing listJuiceFs(const ActionCall& call) {
  auto request = decodeRequest<datas::ListJuiceFsRequest>(call);
  if (!request) return request.error();
  auto page = call.state.ListVolumes(request->WorkspaceId, request->MaxResults);
  datas::ListJuiceFsRspData data;
  data.MaxResults = request->MaxResults;
  data.TotalCount = page.total;
  data.JuiceFss = std::move(page.items);
  return success(call, std::move(data));
}

Outgoing createJuiceFsJob(const ActionCall& call) {
  auto request = decodeRequest<datas::CreateJuiceFsSyncJobRequest>(call);
  if (!request) return request.error();
  if (request->JuiceFsName.empty() || request->Zo7Url.empty()) {
    return refused(call, platform::Error(request->JuiceFsName.empty() ? "JuiceFsName is required"
                                                                      : "Zo7Url is required"));
  }
  if (request->WorkerNum < 0) {
    return refused(call, platform::Error("WorkerNum must not be negative"));
  }
  auto job = call.state.CreateSyncJob(*request);
  if (!job) return notFound(call, job.error());
  return success(call, std::move(*job));
}

Outgoing listJuiceFsSyncJob(const ActionCall& call) {
  auto request = decodeRequest<datas::ListJuiceFsSyncJobRequest>(call);
  if (!request) return request.error();
  auto page = call.state.ListSyncJobs(request->WorkspaceId, request->MaxResults);
  datas::ListJuiceFsSyncJobRspData data;
  data.MaxResults = request->MaxResults;
  data.TotalCount = page.total;
  data.Jobs = std::move(page.items);
  return success(call, std::move(data));
}

datas::DetailWorkspaceResponseData workspaceData(const ActionCall& call,
                                                 const std::string& workspace) {
  const std::string& base = call.base_url;
  const State::Usage used = call.state.RunningUsage(workspace);
  datas::DetailWorkspaceResponseData data;
  data.WorkspaceId = workspace;
  data.WorkspaceName = "demo-workspace";
  data.Status = "Running";
  data.PaymentType = "PayAsYouGo";
  data.CreateTime = kWorkspaceCreated;
  data.RunningTime = kWorkspaceRunningSeconds;
  data.AccountId = "1000000001";
  data.Region = call.options.region;
  data.ResourceSpec = 100;
  data.FixedResourceSpec = 60;
  data.ElasticResourceSpec = 40;
  data.ElasticResourceInstanceId = "eri-demo";
  data.ElasticResourceStatus = "Running";
  data.ComputeUnit = "CU";
  // The history and dashboard addresses lead to the run list of the browser pages.
  const std::string runs = base + "/ui/?workspace=" + platform::QueryEscape(workspace);
  data.HistoryServer = runs + "&engine=spark";
  data.FlinkHistoryServer = runs + "&engine=flink";
  data.AllocatedResources = used.compute_units;
  data.GpuType = "T4";
  data.GrafanaDashboard = runs;
  data.FlinkGrafanaDashboard = runs + "&engine=flink";
  data.GpuResourceSpec = 8;
  data.GpuFixedResourceSpec = 4;
  data.GpuElasticResourceSpec = 4;
  data.SparkUser = "spark";
  data.SparkPassword = call.spark_password;
  data.EndPoint = base;
  data.UsedResources = used.compute_units;
  data.AllocatedGpuResources = used.gpus;
  data.UsedGpuResources = used.gpus;
  data.MaxCu = 100;
  data.T4MaxCu = 64;
  data.V100MaxCu = 32;
  data.T4MaxGpu = 8;
  data.V100MaxGpu = 4;
  data.MinCu = 4;
  data.RunningJob = used.compute_units > 0;
  return data;
}

Outgoing detailWorkspace(const ActionCall& call) {
  auto request = decodeRequest<datas::DetailWorkspaceRequest>(call);
  if (!request) return request.error();
  return success(call, workspaceData(call, request->WorkspaceId));
}

// A missing key and a key with an empty value look the same to the caller. `find` is used because
// the map is const and `[]` would insert.
std::string queryValue(const Incoming& in, const std::string& key) {
  auto it = in.query.find(key);
  return it == in.query.end() ? std::string() : it->second;
}

Outgoing getClientVersion(const ActionCall& call) {
  ClientVersionResponse answer;
  answer.RequestId = call.request_id;
  answer.Data.LatestVersion = call.options.latest_client_version;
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

// The engine whose runs' logs the service pages through: the one whose row names a log action.
constexpr const datas::JobEngineFacts& kLogEngine = datas::FactsOf(Engine::kSpark);
static_assert(!kLogEngine.log_action.empty());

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
  constexpr std::string_view kPodSuffix = kLogEngine.log_pod_suffix;
  std::string run_id = platform::EndsWith(pod, kPodSuffix)
                           ? pod.substr(0, pod.size() - kPodSuffix.size())
                           : std::string();
  auto total = call.state.LogTotal(queryValue(call.in, "workspace_id"), run_id);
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
  return plainText(200,
                   platform::ToJson(meta) + "\n" + LogText(run_id, slice, kLogEngine.log_source));
}

// The four actions of an engine whose runs follow the job-run pattern, named by its row.
template <class S>
constexpr std::array<Action, 4> jobRunActions() {
  // The action names come from the engine's own row, found through `S::kEngine`, so an engine
  // added to `JobRunEngines` gets its four actions without an edit here.
  constexpr datas::RunActionNames names = datas::FactsOf(S::kEngine).actions;
  return {{{names.start, "POST", startRun<S>},
           {names.get, "POST", getRun<datas::RunOf<S>>},
           {names.list, "POST", listRuns<S>},
           {names.cancel, "POST", cancelRuns<S::kEngine>}}};
}

constexpr const datas::JobEngineFacts& kSparkFacts = datas::FactsOf(Engine::kSpark);
constexpr datas::RunActionNames kSpark = kSparkFacts.actions;
constexpr const datas::JobEngineFacts& kFlink = datas::FactsOf(Engine::kFlink);

constexpr Action kOwnActions[] = {
    {kSpark.start, "POST", startJobRun},
    {kSpark.get, "POST", getRun<datas::GetJobRunResponseBodyJobRun>},
    {kSpark.list, "POST", listJobRuns},
    {kSpark.cancel, "POST", cancelRuns<Engine::kSpark>},
    {"DetailWorkspace", "POST", detailWorkspace},
    {kFlink.restart_action, "POST", controlFlinkRun<&State::Restart>},
    {kFlink.suspend_action, "POST", controlFlinkRun<&State::Suspend>},
    {"CreateJuiceFs", "POST", createJuiceFs},
    {"DeleteJuiceFs", "POST", deleteJuiceFs},
    {"ListJuiceFs", "POST", listJuiceFs},
    {"CreateJuiceFsJob", "POST", createJuiceFsJob},
    {"ListJuiceFsSyncJob", "POST", listJuiceFsSyncJob},
    {kSparkFacts.version_action, "GET", getClientVersion},
    {kLogEngine.log_action, "GET", getSparkLog},
};

// The actions above, then those of each engine of the job-run pattern.
template <class... S>
constexpr auto allActions(JobRunEnginesOf<S...>) {
  // The size is worked out from the inputs: 14 own actions plus 4 for each of the two engines in
  // `JobRunEngines` makes 22. Both loops together fill exactly that many places, so `n` ends at
  // the array's size.
  std::array<Action, std::size(kOwnActions) + 4 * sizeof...(S)> all{};
  std::size_t n = 0;
  for (const Action& action : kOwnActions) all[n++] = action;
  for (const auto& engine : {jobRunActions<S>()...}) {
    for (const Action& action : engine) all[n++] = action;
  }
  return all;
}

// Built at compile time and alive for the whole run of the program, which is why `FindAction` can
// hand out pointers into it.
constexpr auto kActions = allActions(JobRunEngines{});

}  // namespace

// An exact, case-sensitive search from the front; the caller must handle the null result for an
// unknown name. The loop variable has to stay a reference, as the address of a copy would dangle
// after the return.
const Action* FindAction(std::string_view name) {
  for (const auto& action : kActions) {
    if (action.name == name) return &action;
  }
  return nullptr;
}

// The HTTP status and the envelope's Code are independent: the refusals above pass 200 with a Code
// such as 400.
Outgoing EnvelopeAnswer(int http_status, std::int64_t code, std::string message,
                        std::string request_id) {
  datas::HttpResponse answer;
  answer.Code = code;
  answer.Message = std::move(message);
  answer.RequestId = std::move(request_id);
  return JsonAnswer(answer, http_status);
}

}  // namespace service
