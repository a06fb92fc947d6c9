/*
 * Builds a cancel request by splitting a comma-separated target into job runs of one type.
 */
#include "cli/requests.h"

#include "platform/strings.h"

namespace cli {

datas::CancelJobRunRequest CancelRequest(std::string_view workspace, std::string_view target,
                                         std::string_view job_type) {
  datas::CancelJobRunRequest request;
  request.WorkspaceId = workspace;
  // The optional list has to exist before the loop appends to it.
  request.JobRunIds.emplace();
  for (std::string& id : platform::Split(target, ',')) {
    datas::JobRun run;
    run.JobRunId = std::move(id);
    run.JobType = job_type;
    request.JobRunIds->push_back(std::move(run));
  }
  return request;
}

}  // namespace cli
