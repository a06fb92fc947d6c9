// The bordered attribute table ("属性" and "值") every engine prints for a submission, a
// run or the workspace; the list tables are cli/list's.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// Writes a bordered table of attributes with the header row "属性" and "值" to standard
// output as it is laid out; false when standard output refused it.
bool AttributeTable(const std::vector<std::pair<std::string_view, std::string_view>>& rows,
                    bool outer_borders, bool wrap);

}  // namespace cli
