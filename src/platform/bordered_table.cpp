#include "platform/bordered_table.h"

#include <utf8proc.h>

#include <algorithm>
#include <utility>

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

// The lines a cell takes, one at a time: its own lines, and with wrapping on, lines wider
// than the wrap width broken at blanks by a greedy word wrap (lines that fit are kept exactly
// as written; runs of blanks between words become one). Nothing is stored, so a cell of many
// short lines costs no more than its text.
class CellLines {
 public:
  CellLines(std::string_view cell, const BorderedTableOptions& options)
      : rest_(cell), wrap_(options.wrap), limit_(options.wrap_width) {}

  // The next line into `line`; false when the cell has no more.
  bool Next(std::string& line) {
    for (;;) {
      if (wrapping_) {
        if (nextWrapped(line)) return produced(true);
        wrapping_ = false;
        // A line of nothing but blanks gives no line, unless the cell would have none at all.
        if (!produced_) return produced(true);
      }
      if (!more_) return false;
      std::size_t end = rest_.find('\n');
      std::string_view source = rest_.substr(0, end);
      if (end == std::string_view::npos) {
        more_ = false;
      } else {
        rest_.remove_prefix(end + 1);
      }
      if (!wrap_ || DisplayWidth(source) <= limit_) {
        line.assign(source);
        return produced(true);
      }
      words_ = source;
      wrapping_ = true;
    }
  }

 private:
  bool produced(bool yes) {
    produced_ = produced_ || yes;
    return yes;
  }

  // The next wrapped line of the line being broken; false when its words are used up.
  bool nextWrapped(std::string& line) {
    line.clear();
    std::size_t width = 0;
    for (;;) {
      std::size_t start = words_.find_first_not_of(' ');
      if (start == std::string_view::npos) {
        words_ = {};
        break;
      }
      words_.remove_prefix(start);
      std::string_view word = words_.substr(0, words_.find(' '));
      std::size_t word_width = DisplayWidth(word);
      // A word wider than the limit (an address, an identifier) stays whole on a line of its
      // own: cut in pieces it could no longer be copied from the screen.
      if (!line.empty()) {
        if (width + 1 + word_width > limit_) break;
        line += ' ';
        ++width;
      }
      line += word;
      width += word_width;
      words_.remove_prefix(word.size());
    }
    return !line.empty();
  }

  std::string_view rest_;  // the lines not yet started
  bool more_ = true;       // rest_ still holds a line, perhaps an empty one
  bool wrap_;
  std::size_t limit_;
  std::string_view words_;  // what is left of a line being wrapped
  bool wrapping_ = false;
  bool produced_ = false;
};

using RowCells = std::vector<std::string_view>;

// Gathers the output into pieces of about kPiece bytes ending at line ends.
class Output {
 public:
  static constexpr std::size_t kPiece = 64 * 1024;

  explicit Output(const std::function<bool(std::string_view)>& write) : write_(write) {}

  std::string& text() { return text_; }
  bool ok() const { return ok_; }

  // Called after each line end.
  void LineDone() {
    if (text_.size() >= kPiece) Flush();
  }
  bool Flush() {
    if (ok_ && !text_.empty()) ok_ = write_(text_);
    text_.clear();
    return ok_;
  }

 private:
  const std::function<bool(std::string_view)>& write_;
  std::string text_;
  bool ok_ = true;
};

class Drawing {
 public:
  Drawing(std::vector<std::size_t> widths, const BorderedTableOptions& options, Output& out)
      : widths_(std::move(widths)), options_(options), out_(out) {}

  void Rule() {
    std::string& text = out_.text();
    if (options_.outer_borders) text += '+';
    for (std::size_t column = 0; column < widths_.size(); ++column) {
      if (column > 0) text += '+';
      text.append(widths_[column] + 2, '-');
    }
    if (options_.outer_borders) text += '+';
    text += '\n';
    out_.LineDone();
  }

  void Cells(const RowCells& row) {
    std::vector<CellLines> cells;
    cells.reserve(row.size());
    for (std::string_view cell : row) cells.emplace_back(cell, options_);
    std::vector<std::string> lines(widths_.size());
    for (bool first = true; out_.ok(); first = false) {
      bool any = false;
      for (std::size_t column = 0; column < widths_.size(); ++column) {
        lines[column].clear();
        if (column < cells.size() && cells[column].Next(lines[column])) any = true;
      }
      if (!any && !first) return;
      line(lines);
    }
  }

 private:
  void line(const std::vector<std::string>& texts) {
    std::string& text = out_.text();
    if (options_.outer_borders) text += '|';
    for (std::size_t column = 0; column < widths_.size(); ++column) {
      if (column > 0) text += '|';
      text += ' ';
      text += texts[column];
      text.append(widths_[column] - DisplayWidth(texts[column]) + 1, ' ');
    }
    if (options_.outer_borders) text += '|';
    text += '\n';
    out_.LineDone();
  }

  std::vector<std::size_t> widths_;
  const BorderedTableOptions& options_;
  Output& out_;
};

// Widens the columns to the widest line of each cell of the row.
void measure(const RowCells& row, const BorderedTableOptions& options,
             std::vector<std::size_t>& widths) {
  if (row.size() > widths.size()) widths.resize(row.size(), 0);
  std::string line;
  for (std::size_t column = 0; column < row.size(); ++column) {
    CellLines lines(row[column], options);
    while (lines.Next(line)) widths[column] = std::max(widths[column], DisplayWidth(line));
  }
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  forEachCodePoint(text, [&](const Piece& piece) { width += piece.width; });
  return width;
}

bool WriteBorderedTable(const std::vector<std::string_view>& header,
                        const std::vector<std::vector<std::string_view>>& rows,
                        const BorderedTableOptions& options,
                        const std::function<bool(std::string_view)>& write) {
  std::vector<std::size_t> widths(header.size(), 0);
  measure(header, options, widths);
  for (const auto& row : rows) measure(row, options, widths);

  Output out(write);
  Drawing drawing(std::move(widths), options, out);
  if (options.outer_borders) drawing.Rule();
  if (!header.empty()) {
    drawing.Cells(header);
    drawing.Rule();
  }
  for (const auto& row : rows) {
    if (!out.ok()) return false;
    drawing.Cells(row);
  }
  if (options.outer_borders && !rows.empty()) drawing.Rule();
  return out.Flush();
}

std::string RenderBorderedTable(const std::vector<std::string>& header,
                                const std::vector<std::vector<std::string>>& rows,
                                const BorderedTableOptions& options) {
  std::vector<std::string_view> head(header.begin(), header.end());
  std::vector<std::vector<std::string_view>> body;
  body.reserve(rows.size());
  for (const auto& row : rows) body.emplace_back(row.begin(), row.end());
  std::string text;
  WriteBorderedTable(head, body, options, [&](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

}  // namespace platform
