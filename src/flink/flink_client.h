// The Flink engine client: Flink job runs (submit, status, details, kill, list, restart,
// suspend) and the shared workspace report.
#pragma once

#include <string_view>

#include "cli/job_engine.h"
#include "datas/flink.h"
#include "flink/flink_submit.h"

namespace flink {

// The engine's option help text, as its GetHelp and the usage text show it.
std::string_view FlinkHelp();

// Flink's runs as the shared job-run actions see them; every submission runs on one Flink
// release, whatever the connection names.
struct FlinkRuns : cli::JobRuns<FlinkSubmit, datas::FlinkDeploymentData> {
  static constexpr std::string_view kRelease = "v1_19";

  static void Fill(StartRequest& request, const Submission& submission) {
    request.Submission = submission.FlinkSubmitData;
  }
  static auto& Record(auto& submission) { return submission.FlinkSubmitData; }
};

// Restart and suspend are Flink's alone.
class CumulaneFlinkClient : public cli::JobEngineClient<FlinkRuns> {
 public:
  CumulaneFlinkClient();

  platform::Status Restart() override;
  platform::Status Suspend() override;
};

}  // namespace flink

// Compiled once, in flink_client.cpp, rather than wherever a client is made.
extern template class cli::EngineClient<flink::FlinkSubmit>;
extern template class cli::JobEngineClient<flink::FlinkRuns>;
