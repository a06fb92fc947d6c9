#include "cli/workspace_report.h"

#include <fmt/format.h>

#include "cli/tables.h"
#include "datas/workspace.h"
#include "platform/console.h"
#include "platform/record.h"

namespace cli {

platform::Status DetailWorkspace(utils::BaseClient& base) {
  namespace console = platform::console;
  const auto& connection = *base.Connection;
  console::PlainF("Detail Workspace: 【{}】\n", connection.WorkspaceId);

  datas::DetailWorkspaceRequest request;
  request.WorkspaceId = connection.WorkspaceId;
  utils::CallHooks<datas::DetailWorkspaceResponse> hooks;
  hooks.decoded = [](const datas::DetailWorkspaceResponse& answer) {
    console::Plain("result:  " + platform::GoTextRef(answer, utils::ShownBody) + "\n");
  };
  auto answer = base.Client->Call("DetailWorkspace", request, hooks);
  if (!answer) return std::unexpected(answer.error());
  const auto& d = answer->Data;
  AttributeTable({{"WorkspaceID", d.WorkspaceId},
                  {"Workspace名称", d.WorkspaceName},
                  {"状态", d.Status},
                  {"创建时间", d.CreateTime},
                  {"运行时间(s)", std::to_string(d.RunningTime)},
                  {"CU资源配额", std::to_string(d.ResourceSpec)},
                  {"CU已使用资源", std::to_string(d.AllocatedResources)},
                  {"GPU型号", d.GpuType},
                  {"GPU资源配额", std::to_string(d.GpuResourceSpec)},
                  {"GPU已使用资源", std::to_string(d.AllocatedGpuResources)},
                  {"History地址", d.HistoryServer}},
                 /*outer_borders=*/false, /*wrap=*/false);
  return {};
}

}  // namespace cli
