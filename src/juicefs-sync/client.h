// The sync engine client: creates and lists the jobs that copy data between a shared
// volume and an object-storage location.
#pragma once

#include <string_view>

namespace juicefs_sync {

// The engine's option help text, as its GetHelp and the usage text show it.
std::string_view SyncHelp();

}  // namespace juicefs_sync
