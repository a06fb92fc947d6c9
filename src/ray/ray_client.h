// The Ray engine client: Ray job runs (submit, status, details, kill, list) and the shared
// workspace report.
#pragma once

#include <string_view>

namespace ray {

// The engine's option help text, as its GetHelp and the usage text show it.
std::string_view RayHelp();

}  // namespace ray
