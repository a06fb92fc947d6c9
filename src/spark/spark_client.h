// The Spark engine client, the default engine: its command line and its actions on
// Spark job runs, the workspace report, the driver log and the client version check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/engine_client.h"
#include "spark/parse.h"

namespace spark {

class CumulaneSparkClient : public cli::EngineClient<spark::SparkSubmit> {
 public:
  std::string jobRunId;
  bool NeedTerm = false;
  std::int64_t ReturnCode = 0;

  CumulaneSparkClient();

  platform::Status CancelJobRun() override;
  platform::Status DetailWorkspace() override;
  platform::Status GetJobRun() override;
  platform::Status GetJobRunState() override;
  platform::Status ListJobRuns() override;
  platform::Status ParseArgs(const cli::LineReading& reading, cli::SkippedWords skipped) override;
  platform::Status SubmitAndPoll() override;

  platform::Status GetClientVersion();

  std::optional<platform::Status> DriverLogs() override;
  std::optional<platform::Status> ClientVersion() override { return GetClientVersion(); }
  std::optional<cli::RunPoll> RunPoller() override;
  std::optional<cli::RunCancel> RunCanceller() override;
  platform::Result<std::vector<cli::JobEntry>> EarlierJob(const std::string& run_id) override;
};

}  // namespace spark

// Compiled once, in spark_client.cpp, rather than wherever a client is made.
extern template class cli::EngineClient<spark::SparkSubmit>;
