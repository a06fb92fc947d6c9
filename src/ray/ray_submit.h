// The Ray command line: the parsed record of one run (action, target, listing count and the
// submission), the option table it is filled from, and the checks a submission must pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datas/options.h"
#include "datas/ray.h"
#include "platform/error.h"

namespace ray {

struct RaySubmit {
  // Its no-value options and every other fact of the engine's row are kept by this id.
  static constexpr datas::EngineId kEngine = datas::EngineId::kRay;

  std::string Action{"SUBMIT"};
  std::string TargetJrId;
  std::int64_t MaxResults = 0;
  datas::RaySubmitData RaySubmitData;

  // Applies one known option with its value.
  platform::Status Handle(std::string_view option, std::string_view value);
  // Checks a submission and writes both memories in the service's "Gi" form; every other
  // action passes untouched.
  platform::Status Valid();
};

// The option names this engine acts on, from the table its scanner applies.
std::vector<std::string_view> OptionNames();

}  // namespace ray
