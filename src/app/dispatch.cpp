#include "app/dispatch.h"

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/engine_client.h"
#include "logging/log.h"
#include "platform/console.h"

namespace app {
namespace {

namespace console = platform::console;
using cumulane::CumulaneClientInterface;
using Operation = platform::Status (CumulaneClientInterface::*)();

struct Dispatch {
  std::string_view word;
  Operation operation;
};

constexpr Dispatch kDispatch[] = {
    {cumulane::kActionSubmit, &CumulaneClientInterface::SubmitAndPoll},
    {cumulane::kActionStatus, &CumulaneClientInterface::GetJobRunState},
    {cumulane::kActionDetail, &CumulaneClientInterface::GetJobRun},
    {cumulane::kActionKill, &CumulaneClientInterface::CancelJobRun},
    {cumulane::kActionList, &CumulaneClientInterface::ListJobRuns},
    {cumulane::kActionRestart, &CumulaneClientInterface::Restart},
    {cumulane::kActionSuspend, &CumulaneClientInterface::Suspend},
    {cumulane::kActionDetailWorkspace, &CumulaneClientInterface::DetailWorkspace},
};

// Runs the action named by the word; an empty optional means the word is unknown.
std::optional<platform::Status> Perform(cli::BaseEngineClient& client, const std::string& word,
                                        bool& not_spark) {
  for (const Dispatch& entry : kDispatch) {
    if (entry.word == word) return std::invoke(entry.operation, client);
  }
  if (word == cumulane::kActionLogs || word == cumulane::kActionVersion) {
    auto done = word == cumulane::kActionVersion ? client.ClientVersion() : client.DriverLogs();
    if (!done) {
      not_spark = true;
      return platform::Status{};
    }
    return *done;
  }
  return std::nullopt;
}

}  // namespace

int PerformAction(cli::BaseEngineClient& client) {
  const std::string word = client.GetAction();
  bool not_spark = false;
  std::optional<platform::Status> result = Perform(client, word, not_spark);
  if (not_spark) {
    logging::Errorf("Failed to convert to CumulaneSparkClient");
    console::Red("转换为CumulaneSparkClient失败");
    return 1;
  }
  if (!result) {
    logging::Errorf("Invalid action: {}", word);
    console::RedF("无效的操作【{}】", word);
    return 1;
  }
  if (!*result) {
    logging::Errorf("Failed to execute action: {}, err: {}", word, result->error().Message());
    console::RedF("执行【{}】失败，错误信息：{}", word, result->error().Message());
    return 1;
  }
  return 0;
}

}  // namespace app
