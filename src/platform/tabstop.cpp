#include "platform/tabstop.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/strings.h"

namespace platform {
namespace {

constexpr char kEscape = '\xff';

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one.
std::size_t validSequence(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = i + 2; k < i + length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

void appendPadding(std::string& out, std::int64_t text_width, std::int64_t cell_width,
                   const TabstopOptions& options) {
  if (options.pad_char == '\t') {
    // Tabs have no width to pad with when the tab width is 0.
    auto tab = static_cast<std::int64_t>(options.tab_width);
    if (tab == 0) return;
    cell_width = (cell_width + tab - 1) / tab * tab;
    std::int64_t missing = cell_width - text_width;
    if (missing > 0) out.append(static_cast<std::size_t>((missing + tab - 1) / tab), '\t');
    return;
  }
  if (cell_width > text_width) {
    out.append(static_cast<std::size_t>(cell_width - text_width), options.pad_char);
  }
}

// Where a tab, '\v', '\n' or '\f' (the bytes that end a tab writer's cell) first stands, or
// npos; with `or_escape`, the escape byte 0xFF too. A plain loop: find_first_of asks memchr
// once per byte, and every cell of a long list passes here twice.
std::size_t findCellEnd(std::string_view text, bool or_escape = false) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (static_cast<unsigned char>(byte - '\t') <= '\f' - '\t' || (or_escape && byte == 0xFF)) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Whether every byte of the cells is printable ASCII (0x20 to 0x7F): then no cell splits, none
// holds the escape byte and each is as wide as it is long. Nearly every row of a list is, and
// it then takes one scan instead of a search and a count per piece.
bool allPlain(std::span<const std::string_view> cells) {
  for (std::string_view cell : cells) {
    for (char c : cell) {
      auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x80) return false;
    }
  }
  return true;
}

}  // namespace

std::size_t CodePointCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = validSequence(text, i);
    i += length == 0 ? 1 : length;
  }
  return count;
}

TabWriter::TabWriter(TabstopOptions options) : options_(options) { reset(); }

void TabWriter::appendText(std::string_view text) {
  buf_ += text;
  cell_.size += text.size();
}

void TabWriter::updateWidth() {
  cell_.width += static_cast<std::int64_t>(CodePointCount(std::string_view(buf_).substr(pos_)));
  pos_ = buf_.size();
}

std::size_t TabWriter::terminateCell() {
  lines_.back().push_back(cell_);
  cell_ = Cell{};
  return lines_.back().size();
}

void TabWriter::addLine() {
  // Lines of a table mostly have as many cells as the one before, so a line's cells get
  // that room at once rather than by repeated doubling.
  std::size_t room = lines_.empty() ? 0 : lines_.back().size();
  lines_.emplace_back().reserve(room);
}

void TabWriter::reset() {
  buf_.clear();
  pos_ = 0;
  cell_ = Cell{};
  in_escape_ = false;
  lines_.clear();
  widths_.clear();
  addLine();
}

void TabWriter::Write(std::string_view text) {
  buf_.reserve(buf_.size() + text.size());
  std::size_t n = 0;  // start of the text not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (in_escape_) {
      if (ch == kEscape) {
        appendText(text.substr(n, i + 1 - n));
        n = i + 1;
        updateWidth();
        cell_.width -= 2;  // the two escape bytes take no room
        in_escape_ = false;
      }
      continue;
    }
    switch (ch) {
      case '\t':
      case '\v':
      case '\n':
      case '\f': {
        appendText(text.substr(n, i - n));
        updateWidth();
        n = i + 1;
        std::size_t cells = terminateCell();
        if (ch == '\n' || ch == '\f') {
          addLine();
          // A line of one cell takes no part in any column, so what came before can be laid
          // out now; '\f' always starts afresh.
          if (ch == '\f' || cells == 1) {
            flushBuffered();
            if (ch == '\f' && options_.debug) out_ += "---\n";
          }
        }
        break;
      }
      case kEscape:
        appendText(text.substr(n, i - n));
        updateWidth();
        n = i;
        in_escape_ = true;
        break;
      default:
        break;
    }
  }
  appendText(text.substr(n));
}

bool TabWriter::FlushTo(const std::function<bool(std::string_view)>& write) {
  write_ = &write;
  write_failed_ = false;
  flushBuffered();
  passOn();
  write_ = nullptr;
  return !write_failed_;
}

void TabWriter::passOn() {
  if (!write_failed_ && !out_.empty()) write_failed_ = !(*write_)(out_);
  out_.clear();
}

std::string TabWriter::Flush() {
  flushBuffered();
  std::string out = std::move(out_);
  out_.clear();
  return out;
}

void TabWriter::flushBuffered() {
  if (cell_.size > 0) {
    if (in_escape_) {
      updateWidth();
      cell_.width -= 2;
      in_escape_ = false;
    }
    terminateCell();
  }
  format(0, 0, lines_.size());
  reset();
}

// A column block is a run of consecutive lines that all have a cell in the current column;
// its width is settled before the columns to its right are laid out, block by block. The
// blocks nest one level per column, so they are walked with a stack of their own: a line
// of a hundred thousand cells must not take a hundred thousand native frames.
std::size_t TabWriter::format(std::size_t pos, std::size_t line0, std::size_t line1) {
  struct Block {
    std::size_t line0;    // first line not yet written
    std::size_t line1;    // end of the block
    std::size_t current;  // next line to look at
  };
  const std::size_t base_column = widths_.size();
  std::vector<Block> blocks{{line0, line1, line0}};
  while (!blocks.empty()) {
    Block& block = blocks.back();
    const std::size_t column = base_column + blocks.size() - 1;
    bool descended = false;
    for (; block.current < block.line1; ++block.current) {
      if (column + 1 >= lines_[block.current].size()) continue;
      pos = writeLines(pos, block.line0, block.current);
      const std::size_t begin = block.current;
      auto width = static_cast<std::int64_t>(options_.min_width);
      std::size_t end = begin;
      for (; end < block.line1; ++end) {
        const auto& line = lines_[end];
        if (column + 1 >= line.size()) break;
        std::int64_t cell_width = line[column].width + static_cast<std::int64_t>(options_.padding);
        if (cell_width > width) width = cell_width;
      }
      widths_.push_back(width);
      // Line `end` has no cell in this column, so the scan resumes after it.
      block.line0 = end;
      block.current = end + 1;
      blocks.push_back({begin, end, begin});
      descended = true;
      break;
    }
    if (descended) continue;
    pos = writeLines(pos, block.line0, block.line1);
    blocks.pop_back();
    if (!blocks.empty()) widths_.pop_back();
  }
  return pos;
}

std::size_t TabWriter::writeLines(std::size_t pos, std::size_t line0, std::size_t line1) {
  for (std::size_t i = line0; i < line1; ++i) {
    const auto& line = lines_[i];
    for (std::size_t j = 0; j < line.size(); ++j) {
      const Cell& cell = line[j];
      if (j > 0 && options_.debug) out_ += '|';
      if (cell.size > 0) {
        out_.append(buf_, pos, cell.size);
        pos += cell.size;
      }
      if (j < widths_.size()) writePadding(cell.width, widths_[j]);
    }
    if (i + 1 == lines_.size()) {
      // The unfinished last line: its text so far, without a line end.
      out_.append(buf_, pos, cell_.size);
      pos += cell_.size;
    } else {
      out_ += '\n';
      if (write_ != nullptr && out_.size() >= kTablePiece) passOn();
    }
  }
  return pos;
}

void TabWriter::writePadding(std::int64_t text_width, std::int64_t cell_width) {
  appendPadding(out_, text_width, cell_width, options_);
}

ColumnLayout::ColumnLayout(TabstopOptions options) : options_(options) {}

void ColumnLayout::Reset() {
  widths_.clear();
  measured_ = false;
  usable_ = true;
}

bool ColumnLayout::Measure(std::span<const std::string> cells) {
  if (!usable_) return false;
  if (!measured_) {
    widths_.assign(cells.size(), static_cast<std::int64_t>(options_.min_width));
    measured_ = true;
  } else if (cells.size() != widths_.size()) {
    usable_ = false;
    return false;
  }
  for (std::size_t j = 0; j < cells.size(); ++j) {
    if (findCellEnd(cells[j], true) != std::string_view::npos) {
      usable_ = false;
      return false;
    }
    auto width = static_cast<std::int64_t>(CodePointCount(cells[j]) + options_.padding);
    if (width > widths_[j]) widths_[j] = width;
  }
  return true;
}

void ColumnLayout::AppendLine(std::string& out, std::span<const std::string> cells) const {
  for (std::size_t j = 0; j < cells.size(); ++j) {
    if (j > 0 && options_.debug) out += '|';
    out += cells[j];
    if (j < widths_.size()) {
      appendPadding(out, static_cast<std::int64_t>(CodePointCount(cells[j])), widths_[j], options_);
    }
  }
  // The empty text after the last tab, behind its bar.
  if (!cells.empty() && options_.debug) out += '|';
  out += '\n';
}

TableLayout::TableLayout(TabstopOptions options) : options_(options) {}

void TableLayout::Reset() {
  usable_ = true;
  writing_ = false;
  runs_.clear();
  open_.clear();
  next_.clear();
}

// Calls each(pieces, page_break) for every line the TabWriter would make of the cells, each
// ended by a tab and the whole by a line end: a tab or '\v' ends a piece, a '\n' or '\f'
// ends a piece and the line. With `or_escape`, stops at the first escape byte and returns false:
// the lines before it no longer count, since the layout is then unusable.
template <class Each>
bool TableLayout::splitLines(std::span<const std::string_view> cells, Each each, bool or_escape) {
  line_.clear();
  auto piece = [&](std::string_view text) {
    line_.push_back({text, static_cast<std::int64_t>(CodePointCount(text))});
  };
  for (std::string_view cell : cells) {
    std::string_view rest = cell;
    for (std::size_t at = findCellEnd(rest, or_escape); at != std::string_view::npos;
         at = findCellEnd(rest, or_escape)) {
      char ended = rest[at];
      if (ended == '\xff') return false;
      piece(rest.substr(0, at));
      rest.remove_prefix(at + 1);
      if (ended == '\n' || ended == '\f') {
        each(ended == '\f');
        line_.clear();
      }
    }
    piece(rest);
  }
  piece({});  // the empty text after the last tab, ended by the line end
  each(false);
  return true;
}

void TableLayout::closeFrom(std::size_t column) {
  for (std::size_t c = column; c < open_.size(); ++c) {
    if (open_[c] < 0) continue;
    if (!writing_) runs_[c].push_back(open_[c]);
    open_[c] = -1;
  }
}

std::span<const std::string_view> TableLayout::viewsOf(std::span<const std::string> cells) {
  views_.assign(cells.begin(), cells.end());
  return views_;
}

bool TableLayout::Measure(std::span<const std::string> cells) { return Measure(viewsOf(cells)); }

void TableLayout::AppendLine(std::string& out, std::span<const std::string> cells) {
  AppendLine(out, viewsOf(cells));
}

bool TableLayout::Measure(std::span<const std::string_view> cells) {
  if (!usable_) return false;
  if (allPlain(cells)) {
    // One line, whose last piece is the empty text after the last tab.
    takeWidths(cells.size(), [&](std::size_t c) { return cells[c].size(); });
    return true;
  }
  // One search per cell finds the escape byte and the bytes that split it.
  usable_ = splitLines(
      cells,
      [&](bool page_break) {
        takeWidths(line_.size() - 1, [&](std::size_t c) { return line_[c].width; });
        if (page_break) closeFrom(0);
      },
      true);
  return false;
}

// A line takes part in the blocks of every column but its last piece's.
template <class Width>
void TableLayout::takeWidths(std::size_t columns, Width width_of) {
  if (open_.size() < columns) {
    open_.resize(columns, -1);
    runs_.resize(columns);
  }
  closeFrom(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    auto width = static_cast<std::int64_t>(width_of(c) + options_.padding);
    if (open_[c] < 0) open_[c] = static_cast<std::int64_t>(options_.min_width);
    if (width > open_[c]) open_[c] = width;
  }
}

void TableLayout::BeginWriting() {
  closeFrom(0);
  writing_ = true;
  next_.assign(runs_.size(), 0);
}

void TableLayout::AppendLine(std::string& out, std::span<const std::string_view> cells,
                             bool plain) {
  if (plain || allPlain(cells)) {
    writePlain(out, cells);
    return;
  }
  splitLines(cells, [&](bool page_break) {
    writePieces(out, line_.size() - 1, [&](std::size_t c) { return line_[c]; });
    if (page_break) {
      closeFrom(0);
      if (options_.debug) out += "---\n";
    }
  });
}

// Writes one line of the pieces 0 to `columns`, the last unpadded, and its line end.
template <class PieceAt>
void TableLayout::writePieces(std::string& out, std::size_t columns, PieceAt piece_at) {
  if (open_.size() < columns) open_.resize(columns, -1);
  closeFrom(columns);
  for (std::size_t c = 0; c <= columns; ++c) {
    if (c > 0 && options_.debug) out += '|';
    const Piece piece = piece_at(c);
    out += piece.text;
    if (c == columns) break;
    appendPadding(out, piece.width, blockWidth(c), options_);
  }
  out += '\n';
}

// The width of the column's block the line being written is in: the first line of a block
// takes the block's width, its other lines keep it.
std::int64_t TableLayout::blockWidth(std::size_t column) {
  if (open_[column] < 0) {
    // Lines that differ from the measured ones (they cannot) are laid out unpadded.
    bool known = column < runs_.size() && next_[column] < runs_[column].size();
    open_[column] = known ? runs_[column][next_[column]++] : 0;
  }
  return open_[column];
}

// A line of printable cells, as writePieces writes it, sized first and then filled in place:
// a long list writes hundreds of thousands of cells.
void TableLayout::writePlain(std::string& out, std::span<const std::string_view> cells) {
  const std::size_t columns = cells.size();
  if (options_.pad_char == '\t') {
    writePieces(out, columns, [&](std::size_t c) {
      std::string_view text = c < columns ? cells[c] : std::string_view();
      return Piece{text, static_cast<std::int64_t>(text.size())};
    });
    return;
  }
  if (open_.size() < columns) open_.resize(columns, -1);
  closeFrom(columns);
  const std::size_t bar = options_.debug ? 1 : 0;
  std::size_t size = columns * bar + 1;  // a bar before every piece but the first, a line end
  for (std::size_t c = 0; c < columns; ++c) {
    auto width = static_cast<std::size_t>(std::max<std::int64_t>(blockWidth(c), 0));
    size += std::max(width, cells[c].size());
  }
  const std::size_t from = out.size();
  ResizeAndFill(out, from + size, [&](char* data) {
    char* at = data + from;
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0 && bar != 0) *at++ = '|';
      std::string_view text = cells[c];
      CopyShort(at, text.data(), text.size());
      at += text.size();
      auto width = static_cast<std::size_t>(std::max<std::int64_t>(open_[c], 0));
      if (width > text.size()) {
        FillShort(at, options_.pad_char, width - text.size());
        at += width - text.size();
      }
    }
    if (columns > 0 && bar != 0) *at++ = '|';  // before the empty text after the last tab
    *at = '\n';
  });
}

std::string Tabstop(std::string_view text, TabstopOptions options) {
  TabWriter writer(options);
  writer.Write(text);
  return writer.Flush();
}

}  // namespace platform
