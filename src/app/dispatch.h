// The one action of a run: the operation its action word names, performed on the engine
// client (the driver log and the version check where the engine offers them), the wait for
// the run's end when asked, the document of JSON output, and the red line and exit status of
// a word that names nothing or of an action that failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/engine_client.h"

namespace app {

// Refuses script options the action cannot honour: a wait where there is no run to wait for.
platform::Status CheckScriptUse(cli::BaseEngineClient& client);

// With events on, the last one, for an ending before or after the action; the exit status
// the run ends with (1 when standard output refused the line).
int EndEvents(const cli::RunEnd& end, std::string_view run_id,
              const platform::JsonDocument& record);

// Performs the action the client's GetAction names; the exit status of the run.
int PerformAction(cli::BaseEngineClient& client);

}  // namespace app
