// The engine table as the install tests read it.
#include "docs_table.h"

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
#include "docs_shared.h"
#include "platform/record.h"

namespace docs {

// The engine table as the install tests read it: each engine's options, the options for
// scripts, and the engines "--engine" can choose.
std::string Table() {
  std::string out;
  for (const app::Engine& engine : app::Engines()) {
    out += "options " + std::string(engine.name) + " " + Joined(engine.options()) + "\n";
  }
  std::vector<std::string_view> scripts;
  for (const datas::OptionSpec& option : datas::Options()) {
    if (option.for_scripts) scripts.push_back(option.name);
  }
  out += "scripts " + Joined(scripts) + "\n";
  out += "choosable " + Joined(ChoosableEngines()) + "\n";
  return out;
}

}  // namespace docs
