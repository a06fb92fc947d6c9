#include "cli/tables.h"

#include "platform/bordered_table.h"
#include "platform/console.h"
#include "platform/lang.h"

namespace cli {

bool AttributeTable(const std::vector<std::pair<std::string_view, std::string_view>>& rows,
                    bool outer_borders, bool wrap) {
  platform::BorderedTableOptions options;
  options.outer_borders = outer_borders;
  options.wrap = wrap;
  // On a terminal a value's line breaks and tabs are shown escaped, measured as shown, so a
  // value from the service keeps to its row.
  const bool escape = platform::console::OnTerminal();
  std::vector<std::string> escaped;
  if (escape) escaped.reserve(rows.size());
  std::vector<std::vector<std::string_view>> body;
  body.reserve(rows.size());
  // The labels are the client's own, so they are given in the language asked for before the
  // columns are measured; the values are the service's, as they are.
  for (const auto& [label, value] : rows) {
    const std::string_view shown_label = platform::lang::Text(label);
    if (!escape) {
      body.push_back({shown_label, value});
      continue;
    }
    escaped.push_back(platform::console::VisibleCell(value));
    body.push_back({shown_label, escaped.back()});
  }
  return platform::WriteBorderedTable({platform::lang::Text("属性"), platform::lang::Text("值")},
                                      body, options, platform::console::Plain);
}

}  // namespace cli
