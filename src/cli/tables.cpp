#include "cli/tables.h"

#include "platform/bordered_table.h"
#include "platform/console.h"

namespace cli {

bool AttributeTable(const std::vector<std::pair<std::string_view, std::string_view>>& rows,
                    bool outer_borders, bool wrap) {
  platform::BorderedTableOptions options;
  options.outer_borders = outer_borders;
  options.wrap = wrap;
  std::vector<std::vector<std::string_view>> body;
  body.reserve(rows.size());
  for (const auto& [label, value] : rows) body.push_back({label, value});
  return platform::WriteBorderedTable({"属性", "值"}, body, options, platform::console::Plain);
}

}  // namespace cli
