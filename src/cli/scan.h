// The one argument scanner of every engine, in the manner of Spark's submit command:
// "--name value" and "--name=value" (the pattern is searched anywhere in an argument), the
// no-value options, "--list" with an optional count, and a missing last value.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datas/options.h"
#include "platform/error.h"

namespace cli {

// Applies one known option with its value.
using OptionHandler =
    std::function<platform::Status(std::string_view name, std::string_view value)>;

// Decides on an argument that is no known option: true skips it, false stops the scan
// there; an error ends the scan with that error.
using UnknownHandler = std::function<platform::Result<bool>(std::string_view name)>;

// The usual answer to an unknown name: logged and refused.
platform::Result<bool> RejectUnknown(std::string_view name);

struct ScanEnd {
  enum class How { kCompleted, kStopped, kMissingValue };
  How how = How::kCompleted;
  std::size_t index = 0;  // the argument the scan stopped at, for kStopped
};

// While one exists, scans say nothing of the options they skip: for a look ahead at a command
// line that is not the run's own reading of it.
class QuietScan {
 public:
  QuietScan();
  ~QuietScan();
  QuietScan(const QuietScan&) = delete;
  QuietScan& operator=(const QuietScan&) = delete;
};

// The option of the rows an unknown word is a typing slip of, if any: the nearest within two
// edits among the names of four characters or more past their dashes (shorter ones are
// matched exactly), the engine's own first on a tie. A value after "=" is no part of it.
std::optional<std::string_view> NearOption(std::string_view word, datas::EngineId engine);

// The options for scripts count only as whole arguments. An unknown option typed whole that
// is a slip of any option is refused; any other the unknown handler skips is named on
// standard error. With the engine's bulk cancel on the line, no argument may go unread: an
// unknown one, the one the handler stops at, or an option missing its value is refused.
// Every option of the rows is known; the engine's own no-value options take no value.
platform::Result<ScanEnd> ScanArgs(const std::vector<std::string>& args, datas::EngineId engine,
                                   const OptionHandler& handle,
                                   const UnknownHandler& unknown = RejectUnknown);

}  // namespace cli
