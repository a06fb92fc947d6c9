/*
 * Asks the service about the workspace named in the connection and prints the decoded answer,
 * first as a plain dump, then as a two-column table from AttributeTable. DetailWorkspace returns
 * early when the call fails, the answer cannot be decoded or its result code is not zero, so the
 * table appears only after all three checks pass.
 */
#include "spark/workspace.h"

#include <fmt/format.h>

#include "datas/datas.h"
#include "logging/log.h"
#include "platform/bordered_table.h"
#include "platform/console.h"
#include "platform/record.h"

namespace spark {

std::string AttributeTable(const std::vector<std::pair<std::string, std::string>>& rows,
                           bool outer_borders, bool wrap) {
  platform::BorderedTableOptions options;
  options.outer_borders = outer_borders;
  options.wrap = wrap;
  std::vector<std::vector<std::string>> body;
  body.reserve(rows.size());
  // Each pair becomes a row of two cells to match the two header cells; with no pairs, just the
  // header is handed to the renderer.
  for (const auto& [label, value] : rows) body.push_back({label, value});
  return platform::RenderBorderedTable({"属性", "值"}, body, options);
}

platform::Status DetailWorkspace(utils::BaseClient& base) {
  namespace console = platform::console;
  // The base must already hold a connection and a client, since both are dereferenced right away.
  const auto& connection = *base.Connection;
  auto& client = *base.Client;
  console::Plain(fmt::format("Detail Workspace: 【{}】\n", connection.WorkspaceId));

  datas::DetailWorkspaceRequest request;
  request.WorkspaceId = connection.WorkspaceId;
  auto body = client.Post("DetailWorkspace", request);
  if (!body) {
    logging::Errorf("call api error: {}", body.error().Message());
    return std::unexpected(body.error());
  }
  auto answer = utils::DecodeAnswer<datas::DetailWorkspaceResponse>(*body);
  if (!answer) return std::unexpected(answer.error());
  console::Plain("result:  " + platform::GoTextRef(*answer) + "\n");
  // A call that went through can still carry a refusal, marked by a non-zero code. The dump above
  // comes first, so a refused answer is shown too.
  if (answer->Code != 0) {
    logging::Errorf("result code: {}, message: {}", answer->Code, answer->Message);
    return platform::Fail(answer->Message);
  }
  const auto& d = answer->Data;
  // AttributeTable takes text alone, so the numeric fields are converted here.
  console::Plain(AttributeTable({{"WorkspaceID", d.WorkspaceId},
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
                                /*outer_borders=*/false, /*wrap=*/false));
  return {};
}

}  // namespace spark
