// The Spark engine client, the default engine: its command line and its actions on
// Spark job runs, the workspace report, the driver log and the client version check.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine.h"
#include "spark/parse.h"
#include "utils/util.h"

namespace spark {

class CumulaneSparkClient : public cumulane::CumulaneClientInterface {
 public:
  utils::BaseClient Base;
  std::shared_ptr<spark::SparkSubmit> SparkSubmit;
  std::string jobRunId;
  bool NeedTerm = false;
  std::int64_t ReturnCode = 0;

  platform::Status CancelJobRun() override;
  platform::Status DetailWorkspace() override;
  std::string GetAction() const override;
  std::string GetHelp() const override;
  platform::Status GetJobRun() override;
  platform::Status GetJobRunState() override;
  void InitSubmit() override;
  platform::Status ListJobRuns() override;
  platform::Status ParseArgs(const std::vector<std::string>& args) override;
  platform::Status Restart() override;
  platform::Status SubmitAndPoll() override;
  platform::Status Suspend() override;
  platform::Status Valid() override;

  platform::Status GetClientVersion();
};

// The driver-log action: the tail of the driver's log and, when asked, following it.
platform::Status RunDriverLogs(CumulaneSparkClient& client);

}  // namespace spark
