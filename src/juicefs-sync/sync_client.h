// The sync engine client: creates and lists the jobs that copy data between a shared
// volume and an object-storage location.
#pragma once

#include <string_view>

#include "cli/engine_client.h"
#include "juicefs-sync/sync_submit.h"

namespace juicefs_sync {

// The engine's option help text, as its GetHelp and the usage text show it.
std::string_view SyncHelp();

class CumulaneJuiceFsSyncJobClient : public cli::EngineClient<SyncJobSubmit> {
 public:
  CumulaneJuiceFsSyncJobClient() : EngineClient(SyncHelp()) {}

  // Creates the sync job of the command line; there is nothing to poll.
  platform::Status SubmitAndPoll() override;
  // Lists the recent sync jobs of the workspace.
  platform::Status ListJobRuns() override;
};

}  // namespace juicefs_sync

// Compiled once, in client.cpp, rather than wherever a client is made.
extern template class cli::EngineClient<juicefs_sync::SyncJobSubmit>;
