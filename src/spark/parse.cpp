#include "spark/parse.h"

#include "cli/option_table.h"
#include "cli/scan.h"
#include "cli/script_options.h"
#include "cli/validate.h"
#include "platform/strings.h"

namespace spark {
namespace {

using Data = datas::SparkSubmitData;
using cli::OptionRow;

// Every other known option, an engine's own or another's, travels to the service in Params.
auto recordInParams() {
  // Serves both as the second half of a cli::Then row and as the fallback that Handle passes to
  // cli::Apply, so both paths write Params through Record.
  return [](SparkSubmit& s, std::string_view name, std::string_view value) -> platform::Status {
    s.Record(name, value);
    return {};
  };
}

using datas::Opt;

// Short and long spellings need a row each and point at the same member. Rows built with cli::Then
// do two things: they set the action or flag on the record and also put the option in Params. Rows
// without it, such as the one for logs, leave Params alone, so adding or dropping the wrapper
// changes what the service receives.
const OptionRow<SparkSubmit> kOptions[] = {
    {Opt::kConf,
     [](SparkSubmit& s, std::string_view, std::string_view value) -> platform::Status {
       s.HandleConf(value);
       return {};
     }},
    {Opt::kName, cli::Text(&SparkSubmit::SparkSubmitData, &Data::Name)},
    {Opt::kClass, cli::Text(&SparkSubmit::SparkSubmitData, &Data::Class)},
    {Opt::kDriverCores, cli::LenientInt(&SparkSubmit::SparkSubmitData, &Data::SparkDriverCores)},
    {Opt::kDriverMemory, cli::Text(&SparkSubmit::SparkSubmitData, &Data::SparkDriverMemory)},
    {Opt::kExecutorCores,
     cli::LenientInt(&SparkSubmit::SparkSubmitData, &Data::SparkExecutorCores)},
    {Opt::kExecutorMemory, cli::Text(&SparkSubmit::SparkSubmitData, &Data::SparkExecutorMemory)},
    {Opt::kNumExecutors, cli::LenientInt(&SparkSubmit::SparkSubmitData, &Data::SparkNumExecutors)},
    {Opt::kJars, cli::CommaList(&SparkSubmit::SparkSubmitData, &Data::Jars)},
    {Opt::kFiles, cli::CommaList(&SparkSubmit::SparkSubmitData, &Data::Files)},
    {Opt::kPyFiles, cli::CommaList(&SparkSubmit::SparkSubmitData, &Data::PyFiles)},
    {Opt::kArchives, cli::CommaList(&SparkSubmit::SparkSubmitData, &Data::Archives)},
    {Opt::kPackages, cli::CommaList(&SparkSubmit::SparkSubmitData, &Data::Packages)},
    {Opt::kCacheFile, cli::CommaList(&SparkSubmit::SparkSubmitData, &Data::CacheFile)},
    {Opt::kProxyUser, cli::Text(&SparkSubmit::SparkSubmitData, &Data::ProxyUser)},
    {Opt::kShortFollow, cli::Flag(&SparkSubmit::LogFollow)},
    {Opt::kFollow, cli::Flag(&SparkSubmit::LogFollow)},
    {Opt::kShortTail, cli::LenientInt(&SparkSubmit::LogTail)},
    {Opt::kTail, cli::LenientInt(&SparkSubmit::LogTail)},
    {Opt::kLogs, cli::ActionWithTarget()},
    {Opt::kKill, cli::Then(cli::ActionWithTarget(), recordInParams())},
    {Opt::kStatus, cli::Then(cli::ActionWithTarget(), recordInParams())},
    {Opt::kDetail, cli::Then(cli::ActionWithTarget(), recordInParams())},
    {Opt::kList, cli::Then(cli::ListWithCount(), recordInParams())},
    {Opt::kVersion, cli::Then(cli::ActionOnly(), recordInParams())},
    {Opt::kDetailWorkspace, cli::Then(cli::ActionOnly(), recordInParams())},
    {Opt::kHighPriority,
     cli::Then(cli::Flag(&SparkSubmit::SparkSubmitData, &Data::HighPriority), recordInParams())},
};

}  // namespace

// Params has to exist before the first option arrives, because Record dereferences it without a
// test. A command line without options therefore still carries an empty Params.
SparkSubmit::SparkSubmit() { SparkSubmitData.Params.emplace(); }

// A repeated option keeps one entry, holding the value given last.
void SparkSubmit::Record(std::string_view option, std::string_view value) {
  (*SparkSubmitData.Params)[std::string(option)] = std::string(value);
}

// Keys that have a field of their own fill it only while it is still 0 or empty, so a value set
// earlier stays. With spark.driver.cores=4 and then spark.driver.cores=8, the field keeps 4 and
// the second text fails the zero test, falls to the last branch and goes into Conf.
void SparkSubmit::HandleConf(std::string_view value) {
  // Splits at the first '=', so a value may contain more of them: a=b=c gives key a and value b=c.
  // Text without any '=' is dropped silently.
  std::size_t eq = value.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view key = value.substr(0, eq);
  std::string_view conf_value = value.substr(eq + 1);
  auto& data = SparkSubmitData;
  // Takes just the value of the parse result, so text that is no number raises no error at this
  // point.
  auto integer = [](std::string_view text) { return platform::ParseInt(text).value; };
  if (key == "spark.driver.cores" && data.SparkDriverCores == 0) {
    data.SparkDriverCores = integer(conf_value);
  } else if (key == "spark.driver.memory" && data.SparkDriverMemory.empty()) {
    data.SparkDriverMemory = conf_value;
  } else if (key == "spark.executor.cores" && data.SparkExecutorCores == 0) {
    data.SparkExecutorCores = integer(conf_value);
  } else if (key == "spark.executor.memory" && data.SparkExecutorMemory.empty()) {
    data.SparkExecutorMemory = conf_value;
  } else if (key == "spark.executor.instances" && data.SparkNumExecutors == 0) {
    data.SparkNumExecutors = integer(conf_value);
  } else if (key == "cumulane.spark.image") {
    // No emptiness test here, unlike the fields above: the last image given wins.
    data.Image = conf_value;
  } else {
    // Conf is created on first need, so it stays unset when no setting lands here. The whole
    // key=value text is stored, not the split halves.
    if (!data.Conf) data.Conf.emplace();
    data.Conf->emplace_back(value);
  }
}

platform::Status SparkSubmit::Handle(std::string_view option, std::string_view value) {
  return cli::Apply<SparkSubmit>(kOptions, recordInParams(), *this, option, value);
}

platform::Status TakeSparkLine(SparkSubmit& submit, const cli::LineReading& reading,
                               cli::SkippedWords skipped, cli::ScriptOptions& script,
                               cli::ListOptions& lists) {
  auto taken = cli::ActOn(
      reading,
      cli::WithScriptOptions(
          script, cli::WithListOptions(lists, SparkSubmit::kEngine,
                                       [&](std::string_view name, std::string_view value) {
                                         return submit.Handle(name, value);
                                       })),
      skipped);
  if (!taken) return std::unexpected(taken.error());
  if (taken->how == cli::ScanEnd::How::kMissingValue) return {};
  auto& extra = submit.SparkSubmitData.ExtraArgs;
  extra.emplace();
  if (taken->how == cli::ScanEnd::How::kStopped) {
    submit.SparkSubmitData.AppResource = reading.resource;
    *extra = reading.application;
  }
  return {};
}

platform::Status ParseSparkArgs(SparkSubmit& submit, const std::vector<std::string>& args) {
  cli::ScriptOptions unused;
  cli::ListOptions unused_lists;
  return TakeSparkLine(submit, cli::ReadLine(args, SparkSubmit::kEngine), cli::SkippedWords::kNamed,
                       unused, unused_lists);
}

// Values that came through --conf count here too, since HandleConf writes the same fields.
platform::Status SparkSubmit::Valid() const {
  if (Action != "SUBMIT") return {};
  const auto& data = SparkSubmitData;
  return cli::RunSteps({
      [&] { return cli::RequireCount(data.SparkDriverCores, Opt::kDriverCores); },
      [&] { return cli::RequireGigabytes(data.SparkDriverMemory, Opt::kDriverMemory); },
      [&] { return cli::RequireCount(data.SparkExecutorCores, Opt::kExecutorCores); },
      [&] { return cli::RequireGigabytes(data.SparkExecutorMemory, Opt::kExecutorMemory); },
      [&] { return cli::RequireCount(data.SparkNumExecutors, Opt::kNumExecutors); },
  });
}

// Reads the table that Handle applies, so a new row needs no second list.
std::vector<std::string_view> OptionNames() {
  return cli::OptionNames<SparkSubmit>(kOptions, SparkSubmit::kEngine);
}

}  // namespace spark
