#include "juicefs-sync/sync_client.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "cli/console_output.h"
#include "cli/engine_row.h"
#include "cli/list.h"
#include "cli/tables.h"
#include "datas/common.h"
#include "datas/sync_jobs.h"
#include "logging/log.h"
#include "platform/console.h"

namespace juicefs_sync {

std::string_view SyncHelp() {
  static constexpr std::string_view text =
      "--engine string\n\tSelect compute engine (sync)\n"
      "--token string\n\tToken for velk\n"
      "--name string\n\tThe name for your velk\n"
      "--sub-path string\n\tSub Path for velk, example: /voice-data/\n"
      "--zo7-url string\n    ZO7 Url for to sync, example: "
      "bucket.zo7-internal.region-1.cumulane.internal/voice-data/\n"
      "--zo7-access-key string\n    ZO7 Access Key for zo7-url, default: using the access key "
      "in connection.properties\n"
      "--zo7-secret-key string\n\tZO7 Secret Key for zo7-url, default: using the secret key in "
      "connection.properties\n"
      "--to-zo7\n    Sync data from velk to zo7, default: false\n"
      "--worker-num int\n\tNumber of workers to spawn, default: 3, means 3 workers and 1 manager\n"
      "--list int\n\n"
      "-help \n\tShow help\n";
  return text;
}

// The answer is shown as it came ("body: " line, secrets masked) and then judged like every
// other call, so a refusal ends the run with 1.
platform::Status CumulaneJuiceFsSyncJobClient::SubmitAndPoll() {
  const auto& connection = *Base.Connection;
  datas::CreateJuiceFsSyncJobRequest request = Submit->CreateJuiceFsSyncJobRequest;
  request.WorkspaceId = connection.WorkspaceId;
  request.AccessKeyId = connection.AccessKeyId;
  request.AccessKeySecret = connection.AccessKeySecret;
  request.WorkerCpu = 0;
  request.WorkerMem = 0;
  auto answer = Base.Client->Call<datas::HttpResponse>("CreateJuiceFsJob", request,
                                                       {.body = cli::PrintBody, .decoded = {}});
  if (!answer) return std::unexpected(answer.error());
  return {};
}

platform::Status CumulaneJuiceFsSyncJobClient::ListJobRuns() {
  logging::Infof("start list Velk sync jobs");
  datas::ListJuiceFsSyncJobRequest request;
  request.WorkspaceId = Base.Connection->WorkspaceId;
  request.MaxResults = Submit->MaxResults;
  using Job = datas::JuiceFsSyncJobRspData;
  const std::int64_t asked = Submit->MaxResults;
  const cli::ListShape<Job> shape{
      .action = "ListJuiceFsSyncJob",
      .header = "JobId\tZo7Url\tToZo7\tName\tSubPath\tStatus\tCreatedAt\tStoppedAt\t",
      .rule = "-----\t------\t-----\t----\t-------\t------\t---------\t---------\t",
      .failure_log = {},
      // The count asked for, whatever the answer says it holds.
      .heading = [asked](
                     std::int64_t,
                     std::int64_t) { return fmt::format("Recent [{}] velk sync jobs:\n", asked); },
      .cells =
          [](const Job& job, std::int64_t, std::vector<std::string>& cells) {
            cli::SetCells(cells,
                          {job.JobId, job.Zo7Url, job.ToZo7 ? "true" : "false", job.JuiceFsName,
                           job.JuiceFsPath, job.Status, job.CreatedAt, job.StoppedAt});
          },
  };
  return cli::ShowList<Job, "Jobs">(Base, shape, request);
}

// The sync jobs' row of the engine table.
extern constinit const cli::Engine kRow{
    .id = datas::EngineId::kSync,
    .name = "sync",
    .spellings = {"sync"},
    .any_case = true,
    .make = cli::MakeClient<CumulaneJuiceFsSyncJobClient>,
    .help = SyncHelp,
    .options = OptionNames,
    .manages = "sync jobs between a volume and object storage",
    .creates = "a sync job",
    .list_key = "Jobs",
    .list_entry = {"Sync job list entry", "", cli::RecordKeys<datas::JuiceFsSyncJobRspData>},
};

}  // namespace juicefs_sync

template class cli::EngineClient<juicefs_sync::SyncJobSubmit>;
