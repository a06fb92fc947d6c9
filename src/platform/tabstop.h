// Elastic tabstops for the list tables: tab-terminated cells line up in columns as wide as
// their widest cell (in code points) plus padding, laid out by the column-block rules of Go's
// text/tabwriter, so tables read the same as the service's other tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How much laid-out text a table gathers before it writes it: a quarter of a pipe's default
// capacity (64 KiB). The reader then drains one piece while the next is laid out; pieces as
// large as the pipe left each side waiting on the other, for every piece of a long list.
inline constexpr std::size_t kTablePiece = 16 * 1024;

struct TabstopOptions {
  std::size_t min_width = 0;  // minimal cell width, padding included
  std::size_t tab_width = 0;  // width of a tab; only used when pad_char is '\t'
  std::size_t padding = 1;    // added to the widest cell of a column
  char pad_char = ' ';
  bool debug = true;  // a "|" between neighbouring cells
};

// Cells end at '\t' or '\v'; lines at '\n'. A '\f' ends a line and starts a new set of
// columns (with debug on, a "---\n" marks the break). A line without any tab also starts a
// new set of columns, as its single cell cannot take part in one. The text after the last tab
// of a line is written as it is. Text between two 0xFF bytes is taken as one piece (tabs and
// line ends in it are not cell breaks), and the two 0xFF bytes are kept but not counted.
class TabWriter {
 public:
  explicit TabWriter(TabstopOptions options = {});

  void Write(std::string_view text);
  // Lays out everything buffered, including an unfinished last line, and returns all output
  // written so far; the writer starts afresh.
  std::string Flush();
  // As Flush, but hands the output to `write` in pieces of about 64 KiB that end at line
  // ends, so a long table is never held whole; stops writing at the first piece refused.
  // Returns whether every piece was written.
  bool FlushTo(const std::function<bool(std::string_view)>& write);

 private:
  struct Cell {
    std::size_t size = 0;    // bytes
    std::int64_t width = 0;  // code points; signed, as an unfinished escape can subtract
  };

  void appendText(std::string_view text);
  void updateWidth();
  std::size_t terminateCell();
  void addLine();
  void flushBuffered();
  void reset();
  std::size_t format(std::size_t pos, std::size_t line0, std::size_t line1);
  std::size_t writeLines(std::size_t pos, std::size_t line0, std::size_t line1);
  void writePadding(std::int64_t text_width, std::int64_t cell_width);
  void passOn();

  TabstopOptions options_;
  std::string buf_;      // text of the buffered cells
  std::size_t pos_ = 0;  // start of the text not yet counted in cell_.width
  Cell cell_;
  bool in_escape_ = false;
  std::vector<std::vector<Cell>> lines_;
  std::vector<std::int64_t> widths_;  // widths of the columns of the enclosing blocks
  std::string out_;
  const std::function<bool(std::string_view)>* write_ = nullptr;  // set during FlushTo
  bool write_failed_ = false;
};

// The layout a TabWriter gives a table whose lines all have the same number of tab-ended
// cells, none holding a tab, a line or page break, '\v' or the escape byte: each column is
// then one block, as wide as its widest cell plus padding. The widths are taken in one pass
// over the lines and the lines written in another, so a long table is never held.
class ColumnLayout {
 public:
  explicit ColumnLayout(TabstopOptions options = {});

  // Takes a line's cells into the column widths. Returns false, and the layout is unusable
  // from then on, when a cell holds a byte the TabWriter would break or escape at, or the
  // line has another number of cells than the lines before it.
  bool Measure(std::span<const std::string> cells);
  bool Usable() const { return usable_; }
  // Forgets every line measured.
  void Reset();
  // Appends one measured line, laid out, with its line end.
  void AppendLine(std::string& out, std::span<const std::string> cells) const;

 private:
  TabstopOptions options_;
  std::vector<std::int64_t> widths_;
  bool measured_ = false;
  bool usable_ = true;
};

// The layout a TabWriter gives a table fed line by line as tab-ended cells, taken in two
// passes (every line measured, then every line written in the same order) so that a long
// table is never held. Cells may hold tabs, '\v', line and page breaks: they split the line
// where the TabWriter would, and the column blocks around the split end there, as they do in
// the TabWriter; what is kept between the passes is one width per column block. Only cells
// with the escape byte cannot be taken (Usable turns false).
class TableLayout {
 public:
  explicit TableLayout(TabstopOptions options = {});

  // Forgets every line measured.
  void Reset();
  // First pass: takes a line's cells into the block widths. Returns whether every byte of
  // them is printable ASCII, which AppendLine can be told instead of looking again.
  bool Measure(std::span<const std::string> cells);
  bool Measure(std::span<const std::string_view> cells);
  bool Usable() const { return usable_; }
  // Ends the first pass.
  void BeginWriting();
  // Second pass: appends the line, laid out, as the TabWriter writes it.
  void AppendLine(std::string& out, std::span<const std::string> cells);
  void AppendLine(std::string& out, std::span<const std::string_view> cells, bool plain = false);

 private:
  struct Piece {
    std::string_view text;
    std::int64_t width = 0;
  };
  // The lines the TabWriter makes of one table line; each ends at '\n' or '\f'.
  template <class Each>
  bool splitLines(std::span<const std::string_view> cells, Each each, bool or_escape = false);
  void closeFrom(std::size_t column);
  template <class Width>
  void takeWidths(std::size_t columns, Width width_of);
  template <class PieceAt>
  void writePieces(std::string& out, std::size_t columns, PieceAt piece_at);
  std::int64_t blockWidth(std::size_t column);
  void writePlain(std::string& out, std::span<const std::string_view> cells);
  std::span<const std::string_view> viewsOf(std::span<const std::string> cells);

  TabstopOptions options_;
  bool usable_ = true;
  bool writing_ = false;
  std::vector<Piece> line_;                      // the line being split
  std::vector<std::string_view> views_;          // the cells given as strings
  std::vector<std::vector<std::int64_t>> runs_;  // per column, the widths of its blocks in order
  std::vector<std::int64_t> open_;               // per column, the open block's width, or -1
  std::vector<std::size_t> next_;                // second pass: per column, its next block
};

// Writes the whole text through a TabWriter and returns the laid-out result.
std::string Tabstop(std::string_view text, TabstopOptions options = {});

// Code points of UTF-8 text; each byte of an invalid sequence counts as one.
std::size_t CodePointCount(std::string_view text);

}  // namespace platform
