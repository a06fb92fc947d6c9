// The Ray engine client: Ray job runs (submit, status, details, kill, list) and the shared
// workspace report; restart and suspend are refused by the base.
#pragma once

#include <string_view>
#include <vector>

#include "cli/job_engine.h"
#include "datas/ray.h"
#include "ray/ray_submit.h"

namespace ray {

// The engine's option help text, as its GetHelp and the usage text show it.
std::string_view RayHelp();

// Ray's runs as the shared job-run actions see them; every run starts on one Ray release,
// whatever the connection file names.
struct RayRuns {
  using Submission = RaySubmit;
  using StartRequest = datas::SubmitRayJobRequest;
  using StartAnswer = datas::SubmitRayJobRsp;
  using GetAnswer = datas::GetRayJobRunRsp;
  using Run = datas::GetRayJobRunRspData;
  static constexpr cli::RunActions kActions{.start = "StartRayJobRun",
                                            .get = "GetRayJobRun",
                                            .cancel = "CancelRayJobRun",
                                            .list = "ListRayJobRuns",
                                            .job_type = "ray"};
  static constexpr std::string_view kRelease = "2.30.0";

  static void Fill(StartRequest& request, const Submission& submission);
  static const datas::RaySubmitData& Parameters(const auto& run) { return run.RaySubmitData; }
  static std::vector<cli::AttributeRow> DetailRows(const Run& run);
  static const cli::ListShape<Run>& List();
};

class CumulaneRayClient : public cli::JobEngineClient<RayRuns> {
 public:
  CumulaneRayClient() : JobEngineClient(RayHelp()) {}
};

}  // namespace ray
