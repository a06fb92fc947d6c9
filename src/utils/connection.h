// The connection settings of a run (key pair, region, endpoint, workspace, release,
// engine) with their diagnostic text form, and the text table of Spark job runs.
#pragma once

#include <string>
#include <vector>

#include "datas/spark.h"

namespace utils {

struct CumulaneConnection {
  std::string AccessKeyId;
  std::string AccessKeySecret;
  std::string Region;
  std::string Endpoint;
  std::string WorkspaceId;
  std::string ReleaseVersion;
  std::string Engine;  // read from the key "EngineType"

  // The diagnostic form; the secret is masked.
  std::string String() const;
};

// The runs of a Spark list answer as tab-ended cells, before the columns are laid out.
std::string JobRunsCells(const std::vector<datas::ListJobRunResponseBodyJobRun>& jobRuns);

// The runs of a Spark list answer as an aligned text table, one numbered row per run.
std::string PrintJobRunsTable(const std::vector<datas::ListJobRunResponseBodyJobRun>& jobRuns);

}  // namespace utils
