#include "juicefs-sync/submit.h"

#include "cli/option_table.h"
#include "cli/validate.h"
#include "logging/log.h"
#include "platform/strings.h"

namespace juicefs_sync {
namespace {

using Request = datas::CreateJuiceFsSyncJobRequest;
// Leads from the command line object to the request inside it; the rows combine it with a pointer
// to the request's own member.
constexpr auto kRequest = &SyncJobSubmit::CreateJuiceFsSyncJobRequest;

// The worker count must be an integer; the user sees why the conversion refused it.
platform::Error refuseWorkerNum(std::string_view name, std::string_view value) {
  // The log line names the option, while the returned error describes the value, so "--worker-num
  // abc" is reported from both sides.
  logging::Errorf("Invalid value for option: {}, must be integer", name);
  return platform::Error(platform::IntError(value));
}

const cli::OptionRow<SyncJobSubmit> kOptions[] = {
    {"--name", cli::Text(kRequest, &Request::JuiceFsName)},
    {"--token", cli::Text(kRequest, &Request::JuiceFsToken)},
    {"--sub-path", cli::Text(kRequest, &Request::JuiceFsPath)},
    {"--zo7-url", cli::Text(kRequest, &Request::Zo7Url)},
    {"--zo7-access-key", cli::Text(kRequest, &Request::Zo7AccessKeyId)},
    {"--zo7-secret-key", cli::Text(kRequest, &Request::Zo7AccessKeySecret)},
    {"--to-zo7", cli::Flag(kRequest, &Request::ToZo7)},
    {"--worker-num", cli::StrictInt(refuseWorkerNum, kRequest, &Request::WorkerNum)},
    {"--list", cli::ListWithCount()},
    {"--engine", cli::Ignore()},
};

// A path and a location name the same kind of thing: both a directory or neither.
bool endsWithSlash(const std::string& text) { return text.ends_with('/'); }

}  // namespace

platform::Status SyncJobSubmit::Handle(std::string_view option, std::string_view value) {
  return cli::Apply<SyncJobSubmit>(kOptions, cli::LogUnknown(), *this, option, value);
}

platform::Status SyncJobSubmit::Valid() const {
  if (Action != "SUBMIT") return {};
  const Request& job = CreateJuiceFsSyncJobRequest;
  return cli::RunSteps({
      [&] { return cli::RequireOption(job.JuiceFsToken, "--token"); },
      [&] { return cli::RequireOption(job.JuiceFsName, "--name"); },
      [&] { return cli::RequireOption(job.Zo7Url, "--zo7-url"); },
      [&] { return cli::RequireOption(job.JuiceFsPath, "--sub-path"); },
      [&] {
        if (endsWithSlash(job.JuiceFsPath) == endsWithSlash(job.Zo7Url)) {
          return platform::Status{};
        }
        return cli::Refuse(
            "Invalid value for option: --sub-path or --zo7-url, must both have or not have / at "
            "the end",
            "invalid value for option: --sub-path or --zo7-url, must both have or not have / at "
            "the end");
      },
  });
}

std::vector<std::string_view> OptionNames() {
  return cli::OptionNames<SyncJobSubmit>(kOptions, SyncJobSubmit::kEngine);
}

}  // namespace juicefs_sync
