#include "utils/connection.h"

#include <fmt/format.h>

#include <iterator>

#include "platform/strings.h"
#include "platform/tabstop.h"

namespace utils {

std::string CumulaneConnection::String() const {
  return fmt::format(
      "CumulaneSparkConnection(accessKeyId={}, accessKeySecret={}, regionId={}, workspaceId={}, "
      "releaseVersion={})",
      AccessKeyId, platform::Mask(AccessKeySecret), Region, WorkspaceId, ReleaseVersion);
}

std::string JobRunsCells(const std::vector<datas::ListJobRunResponseBodyJobRun>& jobRuns) {
  std::string text =
      "ID\tAppId\tAppName\tAppStatus\tJobRunId\tSubmitTime\tStartTime\tEndTime\t"
      "ReleaseVersion\tResourceUsage\tGpuResourceUsage\t\n"
      "----\t-----\t--------\t-------\t--------\t---------\t----------\t------\t"
      "--------------\t--------------\t--------------\t\n";
  std::int64_t number = 0;
  for (const auto& run : jobRuns) {
    fmt::format_to(std::back_inserter(text), "{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t\n",
                   ++number, run.AppId, run.AppName, run.AppStatus, run.JobRunId, run.SubmitTime,
                   run.StartTime, run.EndTime, run.ReleaseVersion, run.ResourceUsage,
                   run.GpuResourceUsage);
  }
  return text;
}

std::string PrintJobRunsTable(const std::vector<datas::ListJobRunResponseBodyJobRun>& jobRuns) {
  return platform::Tabstop(JobRunsCells(jobRuns));
}

}  // namespace utils
