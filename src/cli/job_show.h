// What --show-job prints: the resolved job as text, JSON or a job file to commit.
#pragma once

#include <vector>

#include "cli/job_file.h"
#include "cli/script_options.h"

namespace cli {

// Prints the resolved job (text, json or toml, secrets masked or left out); the exit status.
int ShowJob(const std::vector<JobEntry>& job, OutputFormat format);

}  // namespace cli
