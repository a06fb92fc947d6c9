#include "platform/bordered_table.h"

#include <utf8proc.h>

#include <algorithm>

#include "platform/strings.h"

namespace platform {
namespace {

struct Piece {
  std::string_view text;  // one code point, or one invalid byte
  std::size_t width = 0;
};

// Calls visit(piece) for every code point of the text.
template <class Visit>
void forEachCodePoint(std::string_view text, Visit visit) {
  while (!text.empty()) {
    utf8proc_int32_t code_point = 0;
    auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                   static_cast<utf8proc_ssize_t>(text.size()), &code_point);
    if (length <= 0) {
      visit(Piece{text.substr(0, 1), 1});
      text.remove_prefix(1);
      continue;
    }
    auto size = static_cast<std::size_t>(length);
    visit(Piece{text.substr(0, size), static_cast<std::size_t>(utf8proc_charwidth(code_point))});
    text.remove_prefix(size);
  }
}

// Greedy word wrap of one line at blanks; lines that fit are kept exactly as written.
void wrapLine(std::string_view line, std::size_t limit, std::vector<std::string>& out) {
  if (DisplayWidth(line) <= limit) {
    out.emplace_back(line);
    return;
  }
  std::string current;
  std::size_t current_width = 0;
  for (const auto& word : Split(line, ' ')) {
    if (word.empty()) continue;
    std::size_t width = DisplayWidth(word);
    std::size_t needed = current.empty() ? width : current_width + 1 + width;
    if (needed <= limit) {
      if (!current.empty()) current += ' ';
      current += word;
      current_width = needed;
      continue;
    }
    if (!current.empty()) out.push_back(std::move(current));
    current.clear();
    current_width = 0;
    // A word wider than the limit (an address, an identifier) stays whole on a line of its
    // own: cut in pieces it could no longer be copied from the screen.
    current = word;
    current_width = width;
  }
  if (!current.empty() || out.empty()) out.push_back(std::move(current));
}

std::vector<std::string> cellLines(std::string_view cell, const BorderedTableOptions& options) {
  std::vector<std::string> lines;
  for (const auto& line : Split(cell, '\n')) {
    if (options.wrap) {
      wrapLine(line, options.wrap_width, lines);
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

using Row = std::vector<std::vector<std::string>>;  // cells, each as its lines

class Drawing {
 public:
  Drawing(std::vector<std::size_t> widths, bool frame)
      : widths_(std::move(widths)), frame_(frame) {}

  void Rule() {
    if (frame_) out_ += '+';
    for (std::size_t column = 0; column < widths_.size(); ++column) {
      if (column > 0) out_ += '+';
      out_.append(widths_[column] + 2, '-');
    }
    if (frame_) out_ += '+';
    out_ += '\n';
  }

  void Cells(const Row& row) {
    std::size_t height = 1;
    for (const auto& cell : row) height = std::max(height, cell.size());
    for (std::size_t line = 0; line < height; ++line) {
      if (frame_) out_ += '|';
      for (std::size_t column = 0; column < widths_.size(); ++column) {
        if (column > 0) out_ += '|';
        std::string_view text;
        if (column < row.size() && line < row[column].size()) text = row[column][line];
        out_ += ' ';
        out_ += text;
        out_.append(widths_[column] - DisplayWidth(text) + 1, ' ');
      }
      if (frame_) out_ += '|';
      out_ += '\n';
    }
  }

  std::string Take() { return std::move(out_); }

 private:
  std::vector<std::size_t> widths_;
  bool frame_;
  std::string out_;
};

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  forEachCodePoint(text, [&](const Piece& piece) { width += piece.width; });
  return width;
}

std::string RenderBorderedTable(const std::vector<std::string>& header,
                                const std::vector<std::vector<std::string>>& rows,
                                const BorderedTableOptions& options) {
  auto split = [&](const std::vector<std::string>& cells) {
    Row row;
    for (const auto& cell : cells) row.push_back(cellLines(cell, options));
    return row;
  };
  Row head = split(header);
  std::vector<Row> body;
  for (const auto& cells : rows) body.push_back(split(cells));

  std::vector<std::size_t> widths(head.size(), 0);
  auto measure = [&](const Row& row) {
    if (row.size() > widths.size()) widths.resize(row.size(), 0);
    for (std::size_t column = 0; column < row.size(); ++column) {
      for (const auto& line : row[column]) {
        widths[column] = std::max(widths[column], DisplayWidth(line));
      }
    }
  };
  measure(head);
  for (const auto& row : body) measure(row);

  Drawing drawing(std::move(widths), options.outer_borders);
  if (options.outer_borders) drawing.Rule();
  if (!head.empty()) {
    drawing.Cells(head);
    drawing.Rule();
  }
  for (const auto& row : body) drawing.Cells(row);
  if (options.outer_borders && !body.empty()) drawing.Rule();
  return drawing.Take();
}

}  // namespace platform
