// The Spark command line in the manner of Spark's submit command: options, then the
// application resource (.py or .jar), then the application's own arguments, untouched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_filter.h"
#include "cli/scan.h"
#include "cli/script_options.h"
#include "datas/options.h"
#include "datas/spark.h"
#include "platform/error.h"

namespace spark {

struct SparkSubmit {
  // Its no-value options and every other fact of the engine's row are kept by this id.
  static constexpr datas::EngineId kEngine = datas::EngineId::kSpark;

  std::string Action{"SUBMIT"};
  std::string TargetJrId;
  std::int64_t MaxResults = 0;
  std::int64_t LogTail = 200;
  bool LogFollow = false;
  datas::SparkSubmitData SparkSubmitData;

  SparkSubmit();

  // Applies one recognised option with its value; never fails.
  platform::Status Handle(std::string_view option, std::string_view value);
  // Checks a submission; every other action passes.
  platform::Status Valid() const;

  // Records the option under its name in Params, for the service.
  void Record(std::string_view option, std::string_view value);
  void HandleConf(std::string_view value);
};

// Scans the arguments into the record; never fails.
platform::Status ParseSparkArgs(SparkSubmit& submit, const std::vector<std::string>& args);
// Takes the line as Spark's scanner read it into the record, the script options into `script`
// and the list's into `lists`: only a script option's value can be refused.
platform::Status TakeSparkLine(SparkSubmit& submit, const cli::LineReading& reading,
                               cli::SkippedWords skipped, cli::ScriptOptions& script,
                               cli::ListOptions& lists);

// The option names this engine acts on, from the table its scanner applies.
std::vector<std::string_view> OptionNames();

}  // namespace spark
