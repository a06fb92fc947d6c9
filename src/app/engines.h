// The engines of the client, in one table: the engine value that selects each, the
// "--engine" spellings that name it, how its client is made, its help text and the options
// it acts on. The entry's choice, the "--engine" override, the usage text, the manual and
// the shell completion all read this table.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/engine_client.h"

namespace app {

struct Engine {
  std::string_view name;                      // the connection's engine value
  std::array<std::string_view, 3> spellings;  // "--engine" values that name it; empty: none
  bool any_case = false;                      // any letter case of the spellings
  bool is_default = false;                    // chosen when no other engine's name matches
  std::unique_ptr<cli::BaseEngineClient> (*make)() = nullptr;  // a client with empty fields
  std::string_view (*help)() = nullptr;
  std::vector<std::string_view> (*options)() = nullptr;  // the option names it acts on
  std::span<const std::string_view> no_value;            // those that take no value
};

// Every engine, in the order of the usage text.
std::span<const Engine> Engines();

// The engine an engine value selects: the exact name, else the default engine.
const Engine& EngineFor(std::string_view value);

// The engine an "--engine" value names, or none.
const Engine* EngineNamedBy(std::string_view spelling);
// The engine value a spelling names, for the settings' "--engine" override.
std::optional<std::string_view> EngineValueNamedBy(std::string_view spelling);

// The whole usage text: the hint line, then each engine's block.
std::string UsageText();

}  // namespace app
