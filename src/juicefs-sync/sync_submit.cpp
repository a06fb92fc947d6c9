#include "juicefs-sync/sync_submit.h"

#include "cli/option_table.h"
#include "cli/validate.h"
#include "logging/log.h"
#include "platform/strings.h"

namespace juicefs_sync {
namespace {

using Request = datas::CreateJuiceFsSyncJobRequest;
constexpr auto kRequest = &SyncJobSubmit::CreateJuiceFsSyncJobRequest;

// The worker count must be an integer; the user sees why the conversion refused it.
platform::Error refuseWorkerNum(std::string_view name, std::string_view value) {
  logging::Errorf("Invalid value for option: {}, must be integer", name);
  return platform::Error(platform::IntError(value));
}

using datas::Opt;

const cli::OptionRow<SyncJobSubmit> kOptions[] = {
    {Opt::kName, cli::Text(kRequest, &Request::JuiceFsName)},
    {Opt::kToken, cli::Text(kRequest, &Request::JuiceFsToken)},
    {Opt::kSubPath, cli::Text(kRequest, &Request::JuiceFsPath)},
    {Opt::kZo7Url, cli::Text(kRequest, &Request::Zo7Url)},
    {Opt::kZo7AccessKey, cli::Text(kRequest, &Request::Zo7AccessKeyId)},
    {Opt::kZo7SecretKey, cli::Text(kRequest, &Request::Zo7AccessKeySecret)},
    {Opt::kToZo7, cli::Flag(kRequest, &Request::ToZo7)},
    {Opt::kWorkerNum, cli::StrictInt(refuseWorkerNum, kRequest, &Request::WorkerNum)},
    {Opt::kList, cli::ListWithCount()},
    {Opt::kEngine, cli::Ignore()},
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
      [&] { return cli::RequireOption(job.JuiceFsToken, Opt::kToken); },
      [&] { return cli::RequireOption(job.JuiceFsName, Opt::kName); },
      [&] { return cli::RequireOption(job.Zo7Url, Opt::kZo7Url); },
      [&] { return cli::RequireOption(job.JuiceFsPath, Opt::kSubPath); },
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
