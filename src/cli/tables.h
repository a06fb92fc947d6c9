// The two tables every engine prints: the bordered attribute table ("属性" and "值") of a
// submission, a run or the workspace, and the tab-aligned list table of runs, volumes or
// sync jobs.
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

// The header and rule lines (tab-ended cells, no line end) and one line per row, each
// cell ended by a tab, laid out by the elastic tabstop writer with a bar between columns.
std::string ListTable(std::string_view header, std::string_view rule,
                      const std::vector<std::vector<std::string>>& rows);

}  // namespace cli
