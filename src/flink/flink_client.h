// The Flink engine client: Flink job runs (submit, status, details, kill, list, restart,
// suspend) and the shared workspace report.
#pragma once

#include <string_view>

namespace flink {

// The engine's option help text, as its GetHelp and the usage text show it.
std::string_view FlinkHelp();

}  // namespace flink
