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
std::string RenderBorderedTable(const std::vector<std::string>& header,
                                const std::vector<std::vector<std::string>>& rows,
                                const BorderedTableOptions& options = {});

// Terminal columns the text takes: East Asian wide characters 2, combining marks 0; a byte
// that is not valid UTF-8 counts 1.
std::size_t DisplayWidth(std::string_view text);

}  // namespace platform
