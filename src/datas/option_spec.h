// What one row of the option table holds (the rows themselves are in datas/options.h): the
// kinds of value an option takes, the sets of engines that act on it, how the shell completes
// it, and the two questions every scanner asks of a row.
#pragma once

#include <cstdint>
#include <string_view>

#include "datas/engines.h"

namespace datas {

// A set of engines, one bit each.
using EngineSet = std::uint32_t;
constexpr EngineSet Bit(EngineId engine) { return EngineSet{1} << static_cast<unsigned>(engine); }
template <class... E>
constexpr EngineSet Engines(E... engines) {
  return (Bit(engines) | ...);
}
inline constexpr EngineSet kEveryEngine = (EngineSet{1} << kEngineCount) - 1;
inline constexpr EngineSet kNoEngine = 0;

// What follows the option: nothing, nothing or a count (taken only when the next argument is
// a number), nothing or a text (taken only when the next argument is no option, or joined
// with "="), or a value.
enum class ValueKind : std::uint8_t {
  kNone,
  kNoneOrCount,
  kNoneOrText,
  kText,
  kNumber,
  kDuration,
  kList
};

// How the shell completes the option's value.
enum class Completion : std::uint8_t {
  kNothing,   // the value is the user's own
  kFiles,     // file names
  kEngines,   // the names "--engine" accepts
  kWords,     // the words of the row's `words`
  kProfiles,  // the folder names under the profiles' root
  kRun,       // the id of one of the newest runs of the engine on the line
  kRuns,      // such ids, comma separated
  kTargets,   // the targets of the job file given on the line
};

// The option a row is, by its place in the table (datas/options.h).
enum class Opt : std::uint8_t;

struct OptionSpec {
  Opt id;
  std::string_view name;
  ValueKind kind = ValueKind::kText;
  bool secret = false;               // the value is masked wherever it is logged or shown
  EngineSet engines = kEveryEngine;  // the engines that act on it; the others skip its value
  bool for_scripts = false;          // one of the options for scripts, which every engine takes
  std::string_view help;             // what the manual says where the engine's help text is silent
  Completion completion = Completion::kNothing;
  std::string_view words = {};       // for Completion::kWords, separated by spaces
  std::string_view shown_kind = {};  // the manual's name for the value, for scripts' options
  // Taken by the job engines' shared list action (filters, bulk cancel, a saved log), not by
  // an engine's own table.
  bool for_lists = false;
};

constexpr bool ActsOn(const OptionSpec& option, EngineId engine) {
  return (option.engines & Bit(engine)) != 0;
}

// Whether the engine reads no value after the option: a no-value option of its own. Another
// engine's no-value option is, for it, an option whose value it skips.
constexpr bool TakesNoValue(const OptionSpec& option, EngineId engine) {
  bool none = option.kind == ValueKind::kNone || option.kind == ValueKind::kNoneOrCount ||
              option.kind == ValueKind::kNoneOrText;
  return none && ActsOn(option, engine);
}

}  // namespace datas
