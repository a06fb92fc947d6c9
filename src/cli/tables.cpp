#include "cli/tables.h"

#include "platform/bordered_table.h"

namespace cli {

std::string AttributeTable(const std::vector<std::pair<std::string, std::string>>& rows,
                           bool outer_borders, bool wrap) {
  platform::BorderedTableOptions options;
  options.outer_borders = outer_borders;
  options.wrap = wrap;
  std::vector<std::vector<std::string>> body;
  body.reserve(rows.size());
  for (const auto& [label, value] : rows) body.push_back({label, value});
  return platform::RenderBorderedTable({"属性", "值"}, body, options);
}

}  // namespace cli
