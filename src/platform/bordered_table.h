// Bordered text tables for record details (the "属性"/"值" tables): columns as wide as their
// widest cell in terminal display width, so CJK text (two columns a character) lines up.
//
// Drawing, outer borders on:            outer borders off:
//   +--------+------+                      属性   | 值
//   | 属性   | 值   |                     --------+------
//   +--------+------+                      作业ID | jr-1
//   | 作业ID | jr-1 |
//   +--------+------+
// Every cell, header included, is left-aligned with one blank on each side and padded to its
// column's width, the last column too, so the rule and the rows line up. Header cells are
// written as given. A cell holding line breaks takes as many lines as it needs; with wrapping
// on, lines wider than the wrap width are also broken at blanks; a word wider than it is kept
// whole on a line of its own. The output ends with a line feed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct BorderedTableOptions {
  bool outer_borders = true;  // the "+", "-", "|" frame around the table
  bool wrap = false;          // break cells wider than wrap_width
  std::size_t wrap_width = 30;
};

// Rows may have fewer cells than others; missing cells are empty. An empty header draws no
// header row and no rule under it.
//
// The table is handed to `write` as it is laid out, in pieces of about 64 KiB that end at line
// ends (one line may be longer), so a tall cell beside a wide one never has its whole padded
// output held at once: what is kept is about the size of the cells. Stops at the first piece
// refused and returns false.
bool WriteBorderedTable(const std::vector<std::string_view>& header,
                        const std::vector<std::vector<std::string_view>>& rows,
                        const BorderedTableOptions& options,
                        const std::function<bool(std::string_view)>& write);

// The same table as one text.
std::string RenderBorderedTable(const std::vector<std::string>& header,
                                const std::vector<std::vector<std::string>>& rows,
                                const BorderedTableOptions& options = {});

// Terminal columns the text takes: East Asian wide characters 2, combining marks 0; a byte
// that is not valid UTF-8 counts 1.
std::size_t DisplayWidth(std::string_view text);

}  // namespace platform
