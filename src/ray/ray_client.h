// The Ray engine client: Ray job runs (submit, status, details, kill, list) and the shared
// workspace report; restart and suspend are refused by the base.
#pragma once

#include <string_view>

#include "cli/engine_client.h"
#include "ray/ray_submit.h"

namespace ray {

// The engine's option help text, as its GetHelp and the usage text show it.
std::string_view RayHelp();

class CumulaneRayClient : public cli::EngineClient<RaySubmit> {
 public:
  CumulaneRayClient() : EngineClient(RayHelp()) {}

  platform::Status CancelJobRun() override;
  platform::Status DetailWorkspace() override;
  platform::Status GetJobRun() override;
  platform::Status GetJobRunState() override;
  platform::Status ListJobRuns() override;
  platform::Status SubmitAndPoll() override;
};

}  // namespace ray
