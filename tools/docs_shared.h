// What the manual and the completions both read off the rows: option and engine names, the
// manual's help of an option, roff escaping.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/engine_table.h"
#include "datas/options.h"

namespace docs {

// "Spark, Flink or Ray", from the job engines' rows.
std::string jobEngineTitles();
// The row of an option, or none for a word the rows do not know ("-help").
const datas::OptionSpec* Row(std::string_view name);
// What the manual says of an option where the engine's help text is silent.
std::string_view RowHelp(std::string_view name);
// Text as a roff input line: backslashes and dashes escaped, a leading dot or quote guarded.
std::string Roff(std::string_view text);
const app::Engine& DefaultEngine();
// "a, b and c", or "a, b, c" with `last` the same as the others.
std::string Listed(const std::vector<std::string>& items, std::string_view last = " and ");
// The options an engine acts on, then the options for scripts every engine takes.
std::vector<std::string_view> EngineOptions(const app::Engine& engine);
std::vector<std::string_view> NoValue(const app::Engine& engine);
// Every option any engine acts on, "--engine" first, in the order the engines list them.
std::vector<std::string_view> AllOptions();
std::string Joined(const std::vector<std::string_view>& names);
// The engines "--engine" can choose, by the name the completion offers.
std::vector<std::string_view> ChoosableEngines();
// The options whose values the shell completes from a list of words, with their words.
std::vector<std::pair<std::string_view, std::string>> ValueWords();

}  // namespace docs
