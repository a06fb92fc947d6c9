// The command line read once at the entry, with the engines known: the engine its first
// "--engine" names, the engine the run takes from it or from the settings, and how that
// engine refuses the line before an action on the settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/engine_table.h"
#include "cli/command_line.h"
#include "platform/error.h"
#include "utils/util.h"

namespace app {

// The words read as the engine their first "--engine" names reads them, or as the default
// engine does when it names none (or none there is: the run refuses that line).
cli::CommandLine ReadCommandLine(std::vector<std::string> words);

// The engine the line's first "--engine" names; none when it has none. A value that names no
// engine, or none at all, is refused: the run must not reach another engine's service than
// the one asked for.
platform::Result<const Engine*> EngineNamedOnLine(const cli::CommandLine& line);

// Chooses the run's engine into the settings: the one the line named (EngineNamedOnLine's)
// over the file's EngineType, in any letter case; an empty EngineType is the default engine.
// An EngineType that names no engine is refused.
platform::Status ChooseEngine(const Engine* named, utils::BaseClient& base);

// How the engine the line names (the default engine when it names none) refuses the line,
// with that engine's help: an action on the settings must not act on a line the engine
// refuses. Nothing of that verdict reaches the log or the console but the refusal itself, as
// the run acts on none of the engine's words.
struct LineRefusal {
  platform::Error error;
  std::string help;
};
std::optional<LineRefusal> RefusalOf(const cli::CommandLine& line);

}  // namespace app
