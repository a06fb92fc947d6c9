// The job-run actions the Flink and Ray engines share word for word apart from the service
// action and the job type: the state line, the cancel of several runs, and the request and
// log record of one run's details.
#pragma once

#include <string>
#include <string_view>

#include "datas/datas.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/record.h"
#include "utils/util.h"

namespace cli {

// The request for the run the command line names.
datas::GetJobRunRequest TargetRunRequest(const utils::BaseClient& base, std::string_view target);

// Logs the decoded details answer as "result: %v" before its Code is judged.
template <class Rsp>
utils::CallHooks<Rsp> LogResult() {
  utils::CallHooks<Rsp> hooks;
  hooks.decoded = [](const Rsp& answer) {
    logging::Infof("result: {}", platform::GoTextRef(answer));
  };
  return hooks;
}

// "Get JobRunId: 【id】 Status: 【state】" for the named run.
template <class Rsp>
platform::Status ShowRunState(utils::BaseClient& base, std::string_view action,
                              const std::string& target) {
  auto answer = base.Client->Call<Rsp>(action, TargetRunRequest(base, target));
  if (!answer) return std::unexpected(answer.error());
  platform::console::GreenF("Get JobRunId: 【{}】 Status: 【{}】\n", target, answer->Data.State);
  return {};
}

// Cancels every run of a comma-separated target in one request.
platform::Status CancelRuns(utils::BaseClient& base, std::string_view action,
                            const std::string& target, std::string_view job_type);

}  // namespace cli
