// The workspace report, shared word for word by the Spark, Flink and Ray engines: the
// workspace's attributes from the service, dumped whole and as a table.
#pragma once

#include "platform/error.h"
#include "utils/util.h"

namespace cli {

platform::Status DetailWorkspace(utils::BaseClient& base);

}  // namespace cli
