#include "cli/job_runs.h"

#include "cli/requests.h"

namespace cli {

datas::GetJobRunRequest TargetRunRequest(const utils::BaseClient& base, std::string_view target) {
  datas::GetJobRunRequest request;
  request.WorkspaceId = base.Connection->WorkspaceId;
  request.JobRunId = target;
  return request;
}

platform::Status CancelRuns(utils::BaseClient& base, std::string_view action,
                            const std::string& target, std::string_view job_type) {
  auto request = CancelRequest(base.Connection->WorkspaceId, target, job_type);
  auto answer = base.Client->Call<datas::HttpResponse>(action, request);
  if (!answer) return std::unexpected(answer.error());
  platform::console::GreenF("Kill JobRunId: 【{}】 Success", target);
  return {};
}

}  // namespace cli
