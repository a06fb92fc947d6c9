#include "juicefs/juicefs_submit.h"

#include "cli/option_table.h"
#include "cli/validate.h"

namespace juicefs {
namespace {

using Data = JuiceFsSubmitData;

using datas::Opt;

const cli::OptionRow<JuiceFsSubmit> kOptions[] = {
    {Opt::kName, cli::Text(&JuiceFsSubmit::JuiceFsSubmitData, &Data::Name)},
    {Opt::kToken, cli::Text(&JuiceFsSubmit::JuiceFsSubmitData, &Data::Token)},
    {Opt::kSubPath, cli::Text(&JuiceFsSubmit::JuiceFsSubmitData, &Data::PathPattern)},
    {Opt::kStorageSize, cli::Text(&JuiceFsSubmit::JuiceFsSubmitData, &Data::StorageSize)},
    {Opt::kDelete, cli::ActionWithTarget("KILL")},
    {Opt::kList, cli::ListWithCount()},
};

}  // namespace

platform::Status JuiceFsSubmit::Handle(std::string_view option, std::string_view value) {
  return cli::Apply<JuiceFsSubmit>(kOptions, cli::LogUnknown(), *this, option, value);
}

platform::Status JuiceFsSubmit::Valid() const {
  if (Action != "SUBMIT") return {};
  const std::string& path = JuiceFsSubmitData.PathPattern;
  return cli::RunSteps({
      [&] { return cli::RequireOption(path, Opt::kSubPath); },
      [&] {
        if (path.starts_with('/')) return platform::Status{};
        return cli::Refuse("Invalid value for option: --sub-path",
                           "invalid value for option: --sub-path, must be a path");
      },
  });
}

std::vector<std::string_view> OptionNames() {
  return cli::OptionNames<JuiceFsSubmit>(kOptions, JuiceFsSubmit::kEngine);
}

}  // namespace juicefs
