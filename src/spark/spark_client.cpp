#include "spark/spark_client.h"

#include "cli/driver_log.h"
#include "cli/engine_row.h"
#include "datas/engines.h"
#include "datas/spark.h"
#include "spark/help.h"
#include "spark/parse.h"

namespace spark {

CumulaneSparkClient::CumulaneSparkClient() : EngineClient(SparkHelp()) {}

platform::Status CumulaneSparkClient::ParseArgs(const cli::LineReading& reading,
                                                cli::SkippedWords skipped) {
  return TakeSparkLine(*Submit, reading, skipped, Script, Lists);
}

std::optional<platform::Status> CumulaneSparkClient::DriverLogs() {
  return cli::RunDriverLogs(*this, datas::FactsOf(datas::JobEngine::kSpark),
                            {Submit->TargetJrId, Submit->LogTail, Submit->LogFollow});
}

// Spark's row of the engine table: the default engine.
extern constinit const cli::Engine kRow{
    .id = datas::EngineId::kSpark,
    .name = datas::FactsOf(datas::JobEngine::kSpark).name,
    .spellings = {"spark"},
    .any_case = true,
    .is_default = true,
    .make = cli::MakeClient<CumulaneSparkClient>,
    .help = SparkHelp,
    .options = OptionNames,
    .title = datas::FactsOf(datas::JobEngine::kSpark).title,
    .manages = "job runs",
    .list_key = "JobRuns",
    .json = {{{"Spark run", "(--status, --detail, submission, --wait)",
               cli::RecordKeys<datas::GetJobRunResponseBodyJobRun>}}},
    .list_entry = {"Spark list entry", "(note the spelling of jobRunId)",
                   cli::RecordKeys<datas::ListJobRunResponseBodyJobRun>},
};

}  // namespace spark

template class cli::EngineClient<spark::SparkSubmit>;
