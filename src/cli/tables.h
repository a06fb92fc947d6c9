// The two tables every engine prints: the bordered attribute table ("属性" and "值") of a
// submission, a run or the workspace, and the tab-aligned list table of runs, volumes or
// sync jobs.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// A bordered table of attributes with the header row "属性" and "值".
std::string AttributeTable(const std::vector<std::pair<std::string, std::string>>& rows,
                           bool outer_borders, bool wrap);

// The header and rule lines (tab-ended cells, no line end) and one line per row, each
// cell ended by a tab, laid out by the elastic tabstop writer with a bar between columns.
std::string ListTable(std::string_view header, std::string_view rule,
                      const std::vector<std::vector<std::string>>& rows);

}  // namespace cli
