// The volume engine client ("velk"): creates, lists and deletes the shared JuiceFS volumes
// of the workspace.
#pragma once

#include <string_view>

namespace juicefs {

// The engine's option help text, as its GetHelp and the usage text show it.
std::string_view VelkHelp();

}  // namespace juicefs
