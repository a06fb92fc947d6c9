// The contract every engine client offers the entry, and the action words that name the
// one action of a run. The entry drives a client through InitSubmit, ParseArgs (of the line
// the entry read once), Valid, GetAction and then exactly one action operation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/scan.h"
#include "platform/error.h"

namespace cli {

inline constexpr std::string_view kActionSubmit = "SUBMIT";
inline constexpr std::string_view kActionStatus = "STATUS";
inline constexpr std::string_view kActionDetail = "DETAIL";
inline constexpr std::string_view kActionKill = "KILL";
inline constexpr std::string_view kActionList = "LIST";
inline constexpr std::string_view kActionRestart = "RESTART";
inline constexpr std::string_view kActionSuspend = "SUSPEND";
inline constexpr std::string_view kActionDetailWorkspace = "DETAIL-WORKSPACE";
inline constexpr std::string_view kActionLogs = "LOGS";
inline constexpr std::string_view kActionVersion = "VERSION";

// The failure of an action an engine does not offer.
inline constexpr std::string_view kNotSupported = "job type is temporarily not supported";

// The thirteen operations, in the order of the contract's operation table.
class CumulaneClientInterface {
 public:
  virtual ~CumulaneClientInterface() = default;

  virtual platform::Status CancelJobRun() = 0;
  virtual platform::Status DetailWorkspace() = 0;
  virtual std::string GetAction() const = 0;
  virtual std::string GetHelp() const = 0;
  virtual platform::Status GetJobRun() = 0;
  virtual platform::Status GetJobRunState() = 0;
  virtual void InitSubmit() = 0;
  virtual platform::Status ListJobRuns() = 0;
  virtual platform::Status ParseArgs(const LineReading& reading, SkippedWords skipped) = 0;
  virtual platform::Status Restart() = 0;
  virtual platform::Status SubmitAndPoll() = 0;
  virtual platform::Status Suspend() = 0;
  virtual platform::Status Valid() = 0;
};

}  // namespace cli
