// The one argument scanner of every engine, in the manner of Spark's submit command: it reads
// a line into what it found (a value, acted on once), so that what the line gives is known
// before anything acts on it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datas/options.h"
#include "platform/error.h"

namespace cli {

// Applies one known option with its value.
using OptionHandler =
    std::function<platform::Status(std::string_view name, std::string_view value)>;

// Whether the scanner takes the next argument as the option's value, when none follows its
// "=": always for an option that takes one; for a no-value option, a count after --list or a
// text that is no option.
bool TakesNextWord(const datas::OptionSpec& option, datas::EngineId engine, std::string_view next);

// What a scan does with an argument that is no known option: refuse it, skip it, or (Spark's
// way) take the first word naming a .py or .jar file as the application resource, where the
// options end, and skip the others.
enum class UnknownWords { kRefuse, kSkip, kApplication };

// The way of the engine's own scanner: Spark reads an application, the others refuse.
UnknownWords UnknownWordsOf(datas::EngineId engine);

struct ScanEnd {
  enum class How { kCompleted, kStopped, kMissingValue };
  How how = How::kCompleted;
  std::size_t index = 0;  // the argument the scan stopped at, for kStopped
};

// One argument the scanner read: a known option with its value, or an unknown word it
// skipped.
struct ScannedWord {
  std::string name;
  std::string value = {};
  bool skipped = false;
};

// A line as one engine's scanner reads it, before anything acts on it: what the scan found in
// order, how it ended, and the refusal it ended with. The scan itself logs nothing and says
// nothing: the reading is acted on once, by ActOn, and that is where the log and the console
// hear of it.
struct LineReading {
  datas::EngineId engine = datas::EngineId::kSpark;
  std::vector<ScannedWord> words;
  ScanEnd end;
  // Where the scan stopped at an application: its resource and the words after it.
  std::string resource;
  std::vector<std::string> application;
  // The scan's own refusal, after the words before it; `says_skipped` names the skipped words
  // first (a bulk cancel's refusal is about them).
  std::optional<platform::Error> refusal;
  bool says_skipped = true;
  // The log lines the reading owes once acted on, in order.
  struct OwedLine {
    bool error;  // else an information line
    std::string text;
  };
  std::vector<OwedLine> log;
};

// The line as the engine's scanner reads it ("--name value", "--name=value" searched anywhere
// in an argument, the no-value options, "--list" with an optional count, a missing last
// value), with its way of unknown words. The options for scripts count only as whole
// arguments. An unknown option typed whole that is a slip of any option is refused. With the
// engine's bulk cancel on the line, no argument may go unread: an unknown one, the one the
// scan stops at, or an option missing its value is refused.
LineReading ReadLine(const std::vector<std::string>& args, datas::EngineId engine,
                     UnknownWords unknown);
inline LineReading ReadLine(const std::vector<std::string>& args, datas::EngineId engine) {
  return ReadLine(args, engine, UnknownWordsOf(engine));
}

// Hands each option of the reading to `handle`, in order, up to the first failure (the
// handler's, or the scan's own refusal), and logs what the scan owes; each unknown option the
// scan skipped is named on standard error then, so that a typing slip does not pass unseen.
// The reading of a line the run does not act on (a look at it before the settings) is told
// not to name them.
enum class SkippedWords { kNamed, kUnsaid };
platform::Result<ScanEnd> ActOn(const LineReading& reading, const OptionHandler& handle,
                                SkippedWords skipped = SkippedWords::kNamed);

// A read and its one act: unknown words refused unless told otherwise.
platform::Result<ScanEnd> ScanArgs(const std::vector<std::string>& args, datas::EngineId engine,
                                   const OptionHandler& handle,
                                   UnknownWords unknown = UnknownWords::kRefuse);

// The option of the rows an unknown word is a typing slip of, if any: the nearest within two
// edits among the names of four characters or more past their dashes (shorter ones are
// matched exactly), the engine's own first on a tie. A value after "=" is no part of it.
std::optional<std::string_view> NearOption(std::string_view word, datas::EngineId engine);

}  // namespace cli
