// The volume engine client ("velk"): creates, lists and deletes the shared JuiceFS volumes
// of the workspace.
#pragma once

#include <string_view>

#include "cli/engine_client.h"
#include "juicefs/juicefs_submit.h"

namespace juicefs {

// The engine's option help text, as its GetHelp and the usage text show it.
std::string_view VelkHelp();

class CumulaneJuiceFsClient : public cli::EngineClient<JuiceFsSubmit> {
 public:
  CumulaneJuiceFsClient() : EngineClient(VelkHelp()) {}

  // Creates the volume of the command line.
  platform::Status SubmitAndPoll() override;
  // Deletes the volume "--delete" names.
  platform::Status CancelJobRun() override;
  // Lists the workspace's volumes, tokens masked.
  platform::Status ListJobRuns() override;
};

}  // namespace juicefs

// Compiled once, in client.cpp, rather than wherever a client is made.
extern template class cli::EngineClient<juicefs::JuiceFsSubmit>;
