// The long help of "--help": the client's name and version, the usage text of every engine,
// then every option the usage text leaves out, each with its one line of help, grouped as the
// manual groups them. Made from the engine and option rows, like the manual and completion.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/engine_table.h"

namespace app {

// One entry of an engine's help text: the option, the kind of its value, what it does.
struct HelpEntry {
  std::string name;
  std::string kind;
  std::string text;
};

// A help text is option lines ("--name kind", or "-f    text" on one line) each followed by
// indented lines of description.
std::vector<HelpEntry> ParseHelp(std::string_view help);

// The options an engine acts on that its help text does not describe, in the engine's order;
// the options for scripts are not among them.
std::vector<std::string_view> OptionsBeyondHelp(const Engine& engine);

std::string LongHelp(std::string_view version);

}  // namespace app
