// The command line, read once at the entry into one value: the engine its first "--engine"
// names, the words as that engine's scanner (or the default's) reads them, what they give for
// scripts and the settings, and the form the log shows. Nothing after the entry reads the
// words themselves again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/scan.h"
#include "cli/script_options.h"
#include "datas/options.h"

namespace cli {

struct CommandLine {
  // As given, or the job's line: a job file's choices in front of the command line's words.
  std::vector<std::string> words;
  // The words as the log may show them: the secret values masked.
  std::string logged;
  // The value of the first "--engine": empty when the line ends right after it, none when the
  // line has none.
  std::optional<std::string> engine_value;
  // The words as `reading.engine`'s scanner reads them.
  LineReading reading;
  // What the reading gives for scripts and the settings, up to the first of them refused: all
  // the run needs before its engine acts on the line.
  ScriptOptions script;
};

// The value the first "--engine" gives ("--engine VALUE" or "--engine=VALUE"), looked for as
// Spark reads its line, whichever engine reads it after: a word an option takes as its value
// is no "--engine", and the words after an application resource are the application's.
std::optional<std::string> EngineValueOnLine(const std::vector<std::string>& words);

// The words read as `engine`'s scanner reads them.
CommandLine ReadCommandLine(std::vector<std::string> words, datas::EngineId engine);

// The line as another engine reads it, when the settings chose that one: the engines take
// values after different options, so the reading is that engine's, not the default's.
void ReadAs(CommandLine& line, datas::EngineId engine);

}  // namespace cli
