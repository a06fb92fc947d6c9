#include "utils/connection.h"

#include <fmt/format.h>

#include "cli/tables.h"
#include "platform/strings.h"

namespace utils {

std::string CumulaneConnection::String() const {
  return fmt::format(
      "CumulaneSparkConnection(accessKeyId={}, accessKeySecret={}, regionId={}, workspaceId={}, "
      "releaseVersion={})",
      AccessKeyId, platform::Mask(AccessKeySecret), Region, WorkspaceId, ReleaseVersion);
}

std::string PrintJobRunsTable(const std::vector<datas::ListJobRunResponseBodyJobRun>& jobRuns) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(jobRuns.size());
  std::int64_t number = 0;
  for (const auto& run : jobRuns) {
    rows.push_back({std::to_string(++number), run.AppId, run.AppName, run.AppStatus, run.JobRunId,
                    run.SubmitTime, run.StartTime, run.EndTime, run.ReleaseVersion,
                    std::to_string(run.ResourceUsage), std::to_string(run.GpuResourceUsage)});
  }
  return cli::ListTable(
      "ID	AppId	AppName	AppStatus	JobRunId	SubmitTime	StartTime	"
      "EndTime	"
      "ReleaseVersion	ResourceUsage	GpuResourceUsage	",
      "----	-----	--------	-------	--------	---------	----------	"
      "------	"
      "--------------	--------------	--------------	",
      rows);
}

}  // namespace utils
