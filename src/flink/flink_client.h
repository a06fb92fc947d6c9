// The Flink engine client: Flink job runs (submit, status, details, kill, list, restart,
// suspend) and the shared workspace report.
#pragma once

#include <string_view>

#include "cli/engine_client.h"
#include "flink/flink_submit.h"

namespace flink {

// The engine's option help text, as its GetHelp and the usage text show it.
std::string_view FlinkHelp();

class CumulaneFlinkClient : public cli::EngineClient<FlinkSubmit> {
 public:
  CumulaneFlinkClient();

  platform::Status CancelJobRun() override;
  platform::Status DetailWorkspace() override;
  platform::Status GetJobRun() override;
  platform::Status GetJobRunState() override;
  platform::Status ListJobRuns() override;
  platform::Status Restart() override;
  platform::Status SubmitAndPoll() override;
  platform::Status Suspend() override;
};

}  // namespace flink
