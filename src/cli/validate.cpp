#include "cli/validate.h"

#include <fmt/format.h>

#include "cli/argument_rules.h"
#include "logging/log.h"

namespace cli {

platform::Status RunSteps(std::initializer_list<Step> steps) {
  for (const Step& step : steps) {
    if (auto passed = step(); !passed) return passed;
  }
  return {};
}

platform::Status RequireCount(std::int64_t count, datas::Opt id) {
  std::string_view option = datas::NameOf(id);
  if (count == 0) return platform::Fail(fmt::format("submit App Must Specify {}", option));
  if (count < 0) return platform::Fail(fmt::format("submit App {} must be >= 0", option));
  return {};
}

// Empty is tested before the format, so a value not given is reported as missing and not as
// malformed.
platform::Status RequireGigabytes(std::string_view memory, datas::Opt id) {
  std::string_view option = datas::NameOf(id);
  if (memory.empty()) return platform::Fail(fmt::format("submit App Must Specify {}", option));
  if (!IsGigabyteSize(memory)) {
    return platform::Fail(fmt::format("submit App {} must be in the format like 1g", option));
  }
  return {};
}

platform::Status Refuse(std::string_view logged, std::string_view returned) {
  logging::Errorf("{}", logged);
  return platform::Fail(std::string(returned));
}

// Goes through Refuse, so a missing value is also logged here; the count and memory checks only
// return their failure.
platform::Status RequireOption(std::string_view value, datas::Opt id) {
  std::string_view option = datas::NameOf(id);
  if (!value.empty()) return {};
  return Refuse(fmt::format("Missing required option: {}", option),
                fmt::format("missing required option: {}", option));
}

}  // namespace cli
