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

// The options for scripts and on the settings the command line gives, read as AsksForJson
// reads it, without a trace in the log or on the console: for what must be known before the
// settings are loaded.
cli::ScriptOptions ScriptOptionsOf(const std::vector<std::string>& args);

// How the engine the command line names (the default engine when it names none) refuses the
// line, with that engine's help: the actions on the settings come before the run's own
// reading of it, and must not act on a line that reading refuses.
struct LineRefusal {
  platform::Error error;
  std::string help;
};
std::optional<LineRefusal> RefusalOf(const std::vector<std::string>& args);

// Whether the command line asks for JSON output, read as the engine it names (the default
// engine when it names none) would read it: for a run whose settings could not be loaded.
bool AsksForJson(const std::vector<std::string>& args);

// With events on, the last one, for an ending before or after the action; the exit status
// the run ends with (1 when standard output refused the line).
int EndEvents(const cli::RunEnd& end, std::string_view run_id,
              const platform::JsonDocument& record);

// Performs the action the client's GetAction names; the exit status of the run.
int PerformAction(cli::BaseEngineClient& client);

}  // namespace app
