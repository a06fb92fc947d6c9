// The checks a submission's resources go through on every engine: counts that must be
// given and not negative, memory sizes in whole gigabytes, run as an ordered list of steps
// whose first failure is the answer.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "datas/options.h"
#include "platform/error.h"

namespace cli {

using Step = std::function<platform::Status()>;

// Runs the steps in order; the first failure ends the run of steps.
platform::Status RunSteps(std::initializer_list<Step> steps);

// "submit App Must Specify <option>" for 0, "submit App <option> must be >= 0" below it.
platform::Status RequireCount(std::int64_t count, datas::Opt option);

// "submit App Must Specify <option>" when empty, "submit App <option> must be in the format
// like 1g" unless digits then g or G.
platform::Status RequireGigabytes(std::string_view memory, datas::Opt option);

// Logs `logged` at error level and fails with `returned`: the log keeps the capitalised
// wording while the user sees the lower-case one.
platform::Status Refuse(std::string_view logged, std::string_view returned);

// "Missing required option: <option>" logged, "missing required option: <option>" returned,
// when the value is empty.
platform::Status RequireOption(std::string_view value, datas::Opt option);

}  // namespace cli
