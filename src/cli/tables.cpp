#include "cli/tables.h"

#include "platform/bordered_table.h"
#include "platform/console.h"
#include "platform/tabstop.h"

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

std::string ListTable(std::string_view header, std::string_view rule,
                      const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  text.append(header).append("\n").append(rule).append("\n");
  for (const auto& row : rows) {
    for (const std::string& cell : row) text.append(cell).append("\t");
    text += '\n';
  }
  return platform::Tabstop(text, platform::TabstopOptions{});
}

}  // namespace cli
