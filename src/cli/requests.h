// Request records that several engines build the same way.
#pragma once

#include <string_view>

#include "datas/common.h"

namespace cli {

// One cancel request for every id of a comma-separated target (pieces kept as written,
// empty ones included), each of the engine's job type.
datas::CancelJobRunRequest CancelRequest(std::string_view workspace, std::string_view target,
                                         std::string_view job_type);

}  // namespace cli
