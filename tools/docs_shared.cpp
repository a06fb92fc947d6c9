// What the manual and the completions both read off the rows.
#include "docs_shared.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/engine_table.h"
#include "app/long_help.h"
#include "cli/argument_rules.h"
#include "datas/common.h"
#include "datas/engines.h"
#include "datas/logs.h"
#include "datas/options.h"
#include "datas/workspace.h"
#include "platform/record.h"

namespace docs {

// "Spark, Flink or Ray", from the job engines' rows.
std::string jobEngineTitles() { return std::string(datas::kJobEngineTitles); }

// The row of an option, or none for a word the rows do not know ("-help").
const datas::OptionSpec* Row(std::string_view name) { return datas::FindOption(name); }

// What the manual says of an option where the engine's help text is silent.
std::string_view RowHelp(std::string_view name) {
  const datas::OptionSpec* option = Row(name);
  return option != nullptr ? option->help : std::string_view();
}

// Text as a roff input line: backslashes and dashes escaped, a leading dot or quote guarded.
std::string Roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

const app::Engine& DefaultEngine() {
  for (const app::Engine& engine : app::Engines()) {
    if (engine.is_default) return engine;
  }
  return app::Engines()[0];
}

// "a, b and c", or "a, b, c" with `last` the same as the others.
std::string Listed(const std::vector<std::string>& items, std::string_view last) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? std::string(last) : std::string(", ");
    out += items[i];
  }
  return out;
}

// The options an engine acts on, then the options for scripts every engine takes.
std::vector<std::string_view> EngineOptions(const app::Engine& engine) {
  std::vector<std::string_view> names = engine.options();
  for (const datas::OptionSpec& option : datas::Options()) {
    if (option.for_scripts && !cli::Contains(names, option.name)) names.push_back(option.name);
  }
  return names;
}

std::vector<std::string_view> NoValue(const app::Engine& engine) {
  return app::NoValueOptions(engine);
}

// Every option any engine acts on, "--engine" first, in the order the engines list them.
std::vector<std::string_view> AllOptions() {
  std::vector<std::string_view> all{"--engine"};
  for (const app::Engine& engine : app::Engines()) {
    for (std::string_view name : EngineOptions(engine)) {
      if (!cli::Contains(all, name)) all.push_back(name);
    }
  }
  return all;
}

std::string Joined(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::string_view name : names) {
    if (!out.empty()) out += ' ';
    out += name;
  }
  return out;
}

// The engines "--engine" can choose, by the name the completion offers.
std::vector<std::string_view> ChoosableEngines() {
  std::vector<std::string_view> names;
  for (const app::Engine& engine : app::Engines()) {
    if (!engine.spellings[0].empty()) names.push_back(engine.spellings[0]);
  }
  return names;
}

// The options whose values the shell completes from a list of words, with their words.
std::vector<std::pair<std::string_view, std::string>> ValueWords() {
  std::vector<std::pair<std::string_view, std::string>> cases;
  for (const datas::OptionSpec& option : datas::Options()) {
    if (option.completion == datas::Completion::kEngines) {
      cases.emplace_back(option.name, Joined(ChoosableEngines()));
    } else if (option.completion == datas::Completion::kWords) {
      cases.emplace_back(option.name, std::string(option.words));
    }
  }
  return cases;
}

}  // namespace docs
