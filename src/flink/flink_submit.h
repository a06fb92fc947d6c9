// The Flink command line: the action of the run, the run(s) it targets, the size of a
// listing, and the deployment a submission sends, filled option by option from one table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datas/flink.h"
#include "datas/options.h"
#include "platform/error.h"

namespace flink {

struct FlinkSubmit {
  // Its no-value options and every other fact of the engine's row are kept by this id.
  static constexpr datas::EngineId kEngine = datas::EngineId::kFlink;

  std::string Action{"SUBMIT"};
  std::string TargetJrId;
  std::int64_t MaxResults = 0;
  datas::FlinkDeploymentData FlinkSubmitData;

  // Applies one known option with its value; fails on a value the option cannot take.
  platform::Status Handle(std::string_view option, std::string_view value);
  // Checks a submission's resources and lower-cases its memory sizes; every other action
  // passes.
  platform::Status Valid();
};

// The option names this engine acts on, from the table its scanner applies.
std::vector<std::string_view> OptionNames();

}  // namespace flink
