// The workspace report, shared word for word by the Spark, Flink and Ray engines: the
// workspace's attributes from the service, dumped whole and as a table.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "utils/util.h"

namespace spark {

platform::Status DetailWorkspace(utils::BaseClient& base);

// A bordered table of attributes with the header row "属性" and "值".
std::string AttributeTable(const std::vector<std::pair<std::string, std::string>>& rows,
                           bool outer_borders, bool wrap);

}  // namespace spark
