// The bordered attribute table ("属性" and "值") every engine prints for a submission, a
// run or the workspace; the list tables are cli/list's.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// A bordered table of attributes with the header row "属性" and "值".
std::string AttributeTable(const std::vector<std::pair<std::string, std::string>>& rows,
                           bool outer_borders, bool wrap);

}  // namespace cli
