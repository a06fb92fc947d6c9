// The base of every engine client: the run's settings and API client, the parsed command
// line, the contract's one-liners, and the answers of the actions an engine does not offer
// ("no effect", or "not supported" for restart and suspend), so an engine overrides only
// what it does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/engine.h"
#include "cli/job_file.h"
#include "cli/run_filter.h"
#include "cli/scan.h"
#include "cli/script_options.h"
#include "cli/wait.h"
#include "utils/util.h"

namespace cli {

class BaseEngineClient : public CumulaneClientInterface {
 public:
  utils::BaseClient Base;
  ScriptOptions Script;
  // The list's filters and bulk cancel, and the driver log's file, for the job engines.
  ListOptions Lists;
  // The run a successful submission started, for whatever follows the submission.
  std::string SubmittedRunId;
  // What the submission's answer said of that run.
  RunView SubmittedRun;
  // How the run ended, for an action that waited for the end itself (the driver log).
  std::optional<RunEnd> RunOutcome;

  // The engine whose row made this client.
  virtual datas::EngineId EngineOf() const = 0;
  // The words read as this engine's scanner reads them, then taken: for a line no entry read.
  platform::Status ReadWords(const std::vector<std::string>& words) {
    return ParseArgs(ReadLine(words, EngineOf()), SkippedWords::kNamed);
  }

  platform::Status CancelJobRun() override { return {}; }
  platform::Status DetailWorkspace() override { return {}; }
  platform::Status GetJobRun() override { return {}; }
  platform::Status GetJobRunState() override { return {}; }
  platform::Status ListJobRuns() override { return {}; }
  platform::Status SubmitAndPoll() override { return {}; }
  platform::Status Restart() override;
  platform::Status Suspend() override;

  // The driver log and the client version check, which not every engine offers: nothing
  // (no result at all) from an engine without them.
  virtual std::optional<platform::Status> DriverLogs() { return std::nullopt; }
  virtual std::optional<platform::Status> ClientVersion() { return std::nullopt; }

  // The run the command line names, where the action names one.
  virtual std::string TargetRun() const { return {}; }
  // How a run's state is fetched, for an engine whose runs can be waited for.
  virtual std::optional<RunPoll> RunPoller() { return std::nullopt; }
  // How one run is cancelled, for the same engines.
  virtual std::optional<RunCancel> RunCanceller() { return std::nullopt; }
  // The submission of an earlier run as a job, for --show-job with --rerun; nothing from an
  // engine that runs no jobs.
  virtual platform::Result<std::vector<JobEntry>> EarlierJob(const std::string&) {
    return std::vector<JobEntry>{};
  }
};

// S is the engine's parsed command line: it has Action, a Handle(name, value), a Valid()
// and the engine's kEngine, the id of its row.
template <class S>
class EngineClient : public BaseEngineClient {
 public:
  std::shared_ptr<S> Submit;

  explicit EngineClient(std::string_view help) : help_(help) {}

  void InitSubmit() override { Submit = std::make_shared<S>(); }
  datas::EngineId EngineOf() const override { return S::kEngine; }
  platform::Status ParseArgs(const LineReading& reading, SkippedWords skipped) override {
    auto taken =
        ActOn(reading,
              WithScriptOptions(
                  Script, WithListOptions(Lists, S::kEngine,
                                          [this](std::string_view name, std::string_view value) {
                                            return Submit->Handle(name, value);
                                          })),
              skipped);
    if (!taken) return std::unexpected(taken.error());
    return {};
  }
  platform::Status Valid() override {
    if (auto checked = CheckListOptions(Lists, Submit->Action); !checked) return checked;
    if (auto keyed = CheckKeyOptions(Lists.key, S::kEngine, Submit->Action); !keyed) return keyed;
    // A rerun's submission is whole only once the earlier run is read: it is checked then.
    if (Script.rerun && Submit->Action == kActionSubmit) return {};
    return Submit->Valid();
  }
  std::string GetAction() const override { return Submit->Action; }
  std::string GetHelp() const override { return std::string(help_); }
  std::string TargetRun() const override {
    if constexpr (requires { Submit->TargetJrId; }) {
      return Submit->TargetJrId;
    } else {
      return {};
    }
  }

 private:
  std::string_view help_;
};

}  // namespace cli
