// Feeds arbitrary text to the table renderers. The first byte picks the renderer, the second
// its options; the rest is the text (elastic tabstops) or the cells (bordered table and the
// list's two-pass layout: rows apart at 0x1E, cells at 0x1F, the first row the header).
//
// Besides not crashing: the tabstop writer only adds padding, so without padding and cell
// ends both texts are the same; a bordered table of printable ASCII has every line as wide
// as the others; the list's two-pass layout writes what the tab writer writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bordered_table.h"
#include "platform/strings.h"
#include "platform/tabstop.h"

namespace {

std::string withoutPadding(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c != ' ' && c != '\t') kept += c;
  }
  return kept;
}

void tabstop(std::uint8_t flags, std::string_view text) {
  platform::TabstopOptions options;
  options.min_width = flags & 0x7;
  options.tab_width = (flags >> 3) & 0x7;
  options.padding = (flags >> 6) & 0x1 ? 0 : 1;
  options.pad_char = flags & 0x80 ? '\t' : ' ';
  options.debug = (flags & 0x7) == 0x7;
  std::string out = platform::Tabstop(text, options);
  bool plain = text.find_first_of("\v\f\xff") == std::string_view::npos;
  if (plain && !options.debug && withoutPadding(out) != withoutPadding(text)) std::abort();
}

std::vector<std::string> cellsOf(std::string_view row) {
  std::vector<std::string> cells;
  for (std::size_t start = 0;;) {
    std::size_t end = row.find('\x1f', start);
    cells.emplace_back(row.substr(start, end - start));
    if (end == std::string_view::npos) return cells;
    start = end + 1;
  }
}

void bordered(std::uint8_t flags, std::string_view text) {
  platform::BorderedTableOptions options;
  options.outer_borders = (flags & 0x1) != 0;
  options.wrap = (flags & 0x2) != 0;
  options.wrap_width = (flags >> 2) & 0x1f;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  bool first = true;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find('\x1e', start);
    auto cells = cellsOf(text.substr(start, end - start));
    if (first) {
      header = std::move(cells);
      first = false;
    } else {
      rows.push_back(std::move(cells));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string out = platform::RenderBorderedTable(header, rows, options);
  if (out.empty() || out.back() != '\n') std::abort();

  bool printable = true;
  for (char c : text) {
    bool separator = c == '\x1e' || c == '\x1f' || c == '\n';
    printable = printable && (separator || (c >= 0x20 && c < 0x7f));
  }
  if (!printable) return;
  std::string_view lines(out);
  lines.remove_suffix(1);
  std::size_t width = std::string_view::npos;
  for (const auto& line : platform::Split(lines, '\n')) {
    std::size_t w = platform::DisplayWidth(line);
    if (width == std::string_view::npos) width = w;
    if (w != width) std::abort();
  }
}

// The list tables' two-pass layout against the tab writer: rows apart at 0x1E, cells at
// 0x1F, each cell ended by a tab as the list writes it; the bytes must be the same.
void blocks(std::uint8_t flags, std::string_view text) {
  if (text.find('\xff') != std::string_view::npos) return;  // left to the tab writer
  platform::TabstopOptions options;
  options.min_width = flags & 0x7;
  options.padding = (flags >> 3) & 0x3;
  options.debug = (flags & 0x20) != 0;
  std::vector<std::vector<std::string>> rows;
  std::string raw;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find('\x1e', start);
    rows.push_back(cellsOf(text.substr(start, end - start)));
    for (const auto& cell : rows.back()) raw.append(cell).append("\t");
    raw += '\n';
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  platform::TableLayout layout(options);
  for (const auto& row : rows) layout.Measure(row);
  if (!layout.Usable()) std::abort();
  layout.BeginWriting();
  std::string out;
  for (const auto& row : rows) layout.AppendLine(out, row);
  if (out != platform::Tabstop(raw, options)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (data[0] & 0x2) {
    blocks(data[1], text);
  } else if (data[0] & 0x1) {
    bordered(data[1], text);
  } else {
    tabstop(data[1], text);
  }
  return 0;
}
