#include "app/long_help.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "datas/options.h"

namespace app {
namespace {

std::string trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  std::size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// As the usage text shows an option: its name and value on one line, its help indented below.
std::string entry(const datas::OptionSpec& option, datas::EngineId engine) {
  std::string_view kind = option.shown_kind;
  if (kind.empty() && !datas::TakesNoValue(option, engine)) {
    kind = option.kind == datas::ValueKind::kNumber ? "int" : "string";
  }
  std::string out(option.name);
  if (!kind.empty()) out += fmt::format(" {}", kind);
  return out + fmt::format("\n\t{}\n", option.help);
}

}  // namespace

std::vector<HelpEntry> ParseHelp(std::string_view help) {
  std::vector<HelpEntry> entries;
  std::size_t pos = 0;
  while (pos < help.size()) {
    std::size_t end = help.find('\n', pos);
    if (end == std::string_view::npos) end = help.size();
    std::string_view line = help.substr(pos, end - pos);
    pos = end + 1;
    if (line.starts_with('-')) {
      HelpEntry entry;
      std::size_t space = line.find(' ');
      entry.name = std::string(line.substr(0, space));
      if (space != std::string_view::npos) {
        std::string_view rest = line.substr(space);
        if (rest.starts_with("  ")) {
          entry.text = trim(rest);
        } else {
          entry.kind = trim(rest);
        }
      }
      entries.push_back(entry);
    } else if (!entries.empty()) {
      std::string more = trim(line);
      if (more.empty()) continue;
      std::string& text = entries.back().text;
      text += text.empty() ? more : " " + more;
    }
  }
  return entries;
}

std::vector<std::string_view> OptionsBeyondHelp(const Engine& engine) {
  std::set<std::string, std::less<>> described;
  for (const HelpEntry& entry : ParseHelp(engine.help())) described.insert(entry.name);
  std::vector<std::string_view> beyond;
  for (std::string_view name : engine.options()) {
    const datas::OptionSpec* option = datas::FindOption(name);
    if (described.contains(name) || (option != nullptr && option->for_scripts)) continue;
    beyond.push_back(name);
  }
  return beyond;
}

std::string LongHelp(std::string_view version) {
  std::string out = fmt::format("cumulane-submit {}\n", version);
  out += UsageText();
  for (const Engine& row : Engines()) {
    const Engine* engine = &row;
    std::vector<std::string_view> beyond = OptionsBeyondHelp(*engine);
    if (beyond.empty()) continue;
    out += fmt::format("Also for the {} engine:\n", engine->name);
    for (std::string_view name : beyond) {
      if (const datas::OptionSpec* option = datas::FindOption(name)) {
        out += entry(*option, engine->id);
      }
    }
    out += '\n';
  }
  out += "Options for scripts (every engine):\n";
  for (const datas::OptionSpec& option : datas::Options()) {
    if (option.for_scripts) out += entry(option, datas::EngineId{});
  }
  out += "\nEvery option, setting, output format and exit status: man cumulane-submit\n";
  return out;
}

}  // namespace app
