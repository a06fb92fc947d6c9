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
  // Sized before it is written: a long listing's text would otherwise grow by doubling while
  // every run it comes from is still held.
  std::size_t size = text.size();
  for (const auto& run : jobRuns) {
    // 11 tabs and a line feed, and three numbers of at most 20 characters each.
    size += 12 + 3 * 20 + run.AppId.size() + run.AppName.size() + run.AppStatus.size() +
            run.JobRunId.size() + run.SubmitTime.size() + run.StartTime.size() +
            run.EndTime.size() + run.ReleaseVersion.size();
  }
  text.reserve(size);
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
