// The engines of the client, in one table of the rows each engine's folder gives: the
// entry's choice, the "--engine" override, the usage text, the manual and the shell completion
// all read it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/engine_row.h"
#include "platform/error.h"

namespace app {

using cli::Engine;
using cli::JsonRecord;
using cli::RecordKeys;

// The options for which this engine reads no value: its own no-value rows and the no-value options
// for scripts.
std::vector<std::string_view> NoValueOptions(const Engine& engine);

// Every engine, in the order of the usage text.
std::span<const Engine> Engines();

// Every engine, in the order the manual presents them.
std::vector<const Engine*> EnginesInManualOrder();

// The engine an engine value selects: its name in any letter case, else (the empty value) the
// default engine.
const Engine& EngineFor(std::string_view value);

// The engine an "--engine" value or an EngineType names, or none.
const Engine* EngineNamedBy(std::string_view spelling);
// The engine value a spelling names, for the engine choice of the settings; otherwise the
// refusal that names every engine, and the one within two edits of the spelling if there is.
platform::Result<std::string_view> EngineValueNamedBy(std::string_view spelling);

// The whole usage text: the hint line, then each engine's block.
std::string UsageText();

}  // namespace app
