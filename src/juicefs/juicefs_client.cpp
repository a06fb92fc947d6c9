#include "juicefs/juicefs_client.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "cli/console_output.h"
#include "cli/engine_row.h"
#include "cli/list.h"
#include "cli/tables.h"
#include "datas/common.h"
#include "datas/volumes.h"
#include "juicefs/juicefs_submit.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/lang.h"
#include "platform/strings.h"

namespace juicefs {

std::string_view VelkHelp() {
  static constexpr std::string_view text =
      "--engine string\n\tSelect compute engine (velk)\n"
      "--name string\n\tA name for your velk\n"
      "--token string\n\tToken for velk\n"
      "--sub-path string\n\tSub Path for velk\n"
      "--storage-size string\n\tStorage size for velk\n"
      "--delete string\n\tKill the driver specified\n"
      "--list int\n\n"
      "-help \n\tShow help\n";
  return text;
}

// Creation and deletion show the service's answer as it came ("body: " line, secrets
// masked) and are then judged like every other call, so a refusal ends the run with 1.
platform::Status CumulaneJuiceFsClient::SubmitAndPoll() {
  const auto& connection = *Base.Connection;
  const juicefs::JuiceFsSubmitData& data = Submit->JuiceFsSubmitData;
  datas::CreateJuiceFsRequest request;
  request.WorkspaceId = connection.WorkspaceId;
  request.AccessKeyId = connection.AccessKeyId;
  request.AccessKeySecret = connection.AccessKeySecret;
  request.Name = data.Name;
  request.Token = data.Token;
  request.PathPattern = data.PathPattern;
  request.StorageSize = data.StorageSize;
  auto answer = Base.Client->Call<datas::HttpResponse>("CreateJuiceFs", request,
                                                       {.body = cli::PrintBody, .decoded = {}});
  if (!answer) return std::unexpected(answer.error());
  return {};
}

platform::Status CumulaneJuiceFsClient::CancelJobRun() {
  datas::DeleteJuiceFsRequest request;
  request.WorkspaceId = Base.Connection->WorkspaceId;
  request.JuiceFsId = Submit->TargetJrId;
  auto answer = Base.Client->Call<datas::HttpResponse>("DeleteJuiceFs", request,
                                                       {.body = cli::PrintBody, .decoded = {}});
  if (!answer) return std::unexpected(answer.error());
  return {};
}

platform::Status CumulaneJuiceFsClient::ListJobRuns() {
  logging::Infof("start list Velk");
  datas::ListJuiceFsRequest request;
  request.WorkspaceId = Base.Connection->WorkspaceId;
  request.MaxResults = Submit->MaxResults;
  using Volume = datas::GetJuiceFsRspData;
  static const cli::ListShape<Volume> shape{
      .action = "ListJuiceFs",
      .header = "ID\tVelkId\tName\tStatus\tToken\tPathPattern\tStorageSize\t",
      .rule = "----\t-----\t-----\t-----\t-----\t-----------\t-----------\t",
      .failure_log = {},
      .heading =
          [](std::int64_t total, std::int64_t max) {
            return platform::lang::Format("Total JuiceFs Num: 【{}】, List : 【{}】\n", total, max);
          },
      .cells =
          [](const Volume& volume, std::int64_t number, std::vector<std::string>& cells) {
            cli::SetCells(cells,
                          {std::to_string(number), volume.JuiceFsId, volume.Name, volume.Status,
                           platform::Mask(volume.Token), volume.PathPattern, volume.StorageSize});
          },
  };
  return cli::ShowList<Volume, "JuiceFss">(Base, shape, request);
}

// The volumes' row of the engine table.
extern constinit const cli::Engine kRow{
    .id = datas::EngineId::kVelk,
    .name = "velk",
    .spellings = {"velk"},
    .any_case = true,
    .make = cli::MakeClient<CumulaneJuiceFsClient>,
    .help = VelkHelp,
    .options = OptionNames,
    .manages = "shared JuiceFS volumes",
    .creates = "a volume",
    .list_key = "JuiceFss",
    .list_entry = {"Volume list entry", "(velk)", cli::RecordKeys<datas::GetJuiceFsRspData>},
};

}  // namespace juicefs

template class cli::EngineClient<juicefs::JuiceFsSubmit>;
