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

bool CarriableRunId(std::string_view id) {
  for (std::size_t i = 0; i < id.size(); ++i) {
    const auto c = static_cast<unsigned char>(id[i]);
    if (c == ',' || c == ' ' || c < 0x20 || c == 0x7F) return false;
    // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
    if (c == 0xC2 && i + 1 < id.size()) {
      const auto next = static_cast<unsigned char>(id[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

datas::CancelJobRunRequest CancelRequestOfRun(std::string_view workspace, std::string_view id,
                                              std::string_view job_type) {
  datas::CancelJobRunRequest request;
  request.WorkspaceId = workspace;
  datas::JobRun run;
  run.JobRunId = id;
  run.JobType = job_type;
  request.JobRunIds.emplace().push_back(std::move(run));
  return request;
}

}  // namespace cli
