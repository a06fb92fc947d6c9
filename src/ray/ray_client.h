// The Ray engine client: Ray job runs (submit, status, details, kill, list) and the shared
// workspace report; restart and suspend are refused by the base.
#pragma once

#include <string_view>

#include "cli/job_engine.h"
#include "datas/ray.h"
#include "ray/ray_submit.h"

namespace ray {

// The engine's option help text, as its GetHelp and the usage text show it.
std::string_view RayHelp();

// Ray's runs as the shared job-run actions see them; every run starts on one Ray release,
// whatever the connection file names.
struct RayRuns : cli::JobRuns<RaySubmit, datas::RaySubmitData> {
  static constexpr std::string_view kRelease = "2.30.0";

  static void Fill(StartRequest& request, const Submission& submission) {
    request.Submission = submission.RaySubmitData;
  }
  static auto& Record(auto& submission) { return submission.RaySubmitData; }
  // A kept run's memory is in the service's form (2Gi); its checks take it as given (2G).
  static void AsGiven(datas::RaySubmitData& data) {
    for (std::string* memory : {&data.RayHeadMemory, &data.RayWorkerMemory}) {
      if (memory->ends_with("Gi")) memory->pop_back();
    }
  }
};

class CumulaneRayClient : public cli::JobEngineClient<RayRuns> {
 public:
  CumulaneRayClient() : JobEngineClient(RayHelp()) {}
};

}  // namespace ray

// Compiled once, in ray_client.cpp, rather than wherever a client is made.
extern template class cli::EngineClient<ray::RaySubmit>;
extern template class cli::JobEngineClient<ray::RayRuns>;
