#include "cli/command_line.h"

#include <string_view>
#include <utility>

#include "cli/argument_rules.h"

namespace cli {
namespace {

// What the words give for scripts and the settings, in order, up to the first one refused
// (the run refuses the line there, and reads nothing after it).
ScriptOptions scriptOptionsOf(const LineReading& reading) {
  ScriptOptions options;
  for (const ScannedWord& word : reading.words) {
    if (word.skipped || !IsScriptOption(word.name)) continue;
    if (!SetScriptOption(options, word.name, word.value)) break;
  }
  return options;
}

}  // namespace

std::optional<std::string> EngineValueOnLine(const std::vector<std::string>& words) {
  constexpr std::string_view kOption = datas::NameOf(datas::Opt::kEngine);
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    if (word == kOption) return i + 1 < words.size() ? words[i + 1] : std::string();
    if (word.starts_with(kOption) && word.substr(kOption.size()).starts_with('=')) {
      return std::string(word.substr(kOption.size() + 1));
    }
    // What follows is the application's own, an "--engine" of its own included.
    if (!word.starts_with('-') && IsApplicationResource(word)) return std::nullopt;
    // A word an option reads as its value is no application, whatever its name.
    const datas::OptionSpec* option = datas::FindOption(word);
    if (option != nullptr && i + 1 < words.size() &&
        TakesNextWord(*option, datas::EngineId::kSpark, words[i + 1])) {
      ++i;
    }
  }
  return std::nullopt;
}

CommandLine ReadCommandLine(std::vector<std::string> words, datas::EngineId engine) {
  CommandLine line;
  line.logged = LoggedArgs(words);
  line.engine_value = EngineValueOnLine(words);
  line.words = std::move(words);
  line.reading = ReadLine(line.words, engine);
  line.script = scriptOptionsOf(line.reading);
  return line;
}

void ReadAs(CommandLine& line, datas::EngineId engine) {
  if (line.reading.engine == engine) return;
  line.reading = ReadLine(line.words, engine);
  line.script = scriptOptionsOf(line.reading);
}

}  // namespace cli
