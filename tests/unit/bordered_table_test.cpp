#include "platform/bordered_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::vector<std::string> kHeader = {"属性", "值"};

TEST(BorderedTable, FramedTableMeasuresDisplayWidth) {
  EXPECT_EQ(platform::RenderBorderedTable(kHeader, {{"作业ID", "jr-1"}, {"WorkSpace", "ws-1"}}),
            "+-----------+------+\n"
            "| 属性      | 值   |\n"
            "+-----------+------+\n"
            "| 作业ID    | jr-1 |\n"
            "| WorkSpace | ws-1 |\n"
            "+-----------+------+\n");
}

TEST(BorderedTable, WithoutFrameKeepsSeparatorAndRule) {
  platform::BorderedTableOptions options;
  options.outer_borders = false;
  EXPECT_EQ(platform::RenderBorderedTable(kHeader, {{"作业ID", "jr-1"}, {"版本", ""}}, options),
            " 属性   | 值   \n"
            "--------+------\n"
            " 作业ID | jr-1 \n"
            " 版本   |      \n");
  EXPECT_EQ(platform::RenderBorderedTable(kHeader, {}, options),
            " 属性 | 值 \n"
            "------+----\n");
}

TEST(BorderedTable, LongCellsWrapOnlyWhenAsked) {
  const std::vector<std::vector<std::string>> rows = {
      {"a", "aaa bbb ccc dddddddddddddd"}, {"b", "a中文中文中文"}, {"c", "x\ny"}};
  platform::BorderedTableOptions options;
  options.outer_borders = false;
  EXPECT_EQ(platform::RenderBorderedTable({"k", "v"}, rows, options),
            " k | v                          \n"
            "---+----------------------------\n"
            " a | aaa bbb ccc dddddddddddddd \n"
            " b | a中文中文中文              \n"
            " c | x                          \n"
            "   | y                          \n");
  options.wrap = true;
  options.wrap_width = 10;
  EXPECT_EQ(platform::RenderBorderedTable({"k", "v"}, rows, options),
            " k | v              \n"
            "---+----------------\n"
            " a | aaa bbb        \n"
            "   | ccc            \n"
            "   | dddddddddddddd \n"
            " b | a中文中文中文  \n"
            " c | x              \n"
            "   | y              \n");
}

// Wrapping joins the words of a line too wide with single blanks; a line of blanks alone
// gives no line, unless the cell would have none.
TEST(BorderedTable, WrappingBlankRuns) {
  platform::BorderedTableOptions options;
  options.outer_borders = false;
  options.wrap = true;
  options.wrap_width = 10;
  const std::string blanks(12, ' ');
  EXPECT_EQ(platform::RenderBorderedTable(
                {"k", "v"},
                {{"a", "x\n" + blanks + "\n  y   z"}, {"b", blanks}, {"c", "aa    bbb   cccc dd"}},
                options),
            " k | v       \n"
            "---+---------\n"
            " a | x       \n"
            "   |   y   z \n"
            " b |         \n"
            " c | aa bbb  \n"
            "   | cccc dd \n");
}

// A tall cell beside a wide one: every line is padded to the wide column, so the output is
// many times the cells' size. It is handed on in pieces as it is laid out, never whole.
TEST(BorderedTable, TallCellBesideAWideOneIsWrittenInPieces) {
  std::string tall;
  for (int i = 0; i < 3000; ++i) tall += "ab ";
  std::string wide;
  for (int i = 0; i < 20000; ++i) wide += "中";
  platform::BorderedTableOptions options;
  options.wrap = true;
  const std::vector<std::vector<std::string_view>> rows = {{"作业名称", tall}, {"WebUi地址", wide}};

  std::size_t pieces = 0, largest = 0, lines = 0;
  std::string last_line;
  bool ends_at_lines = true;
  ASSERT_TRUE(
      platform::WriteBorderedTable({"属性", "值"}, rows, options, [&](std::string_view piece) {
        ++pieces;
        largest = std::max(largest, piece.size());
        ends_at_lines = ends_at_lines && piece.ends_with('\n');
        for (char c : piece) lines += c == '\n' ? 1 : 0;
        last_line = piece.substr(piece.rfind('\n', piece.size() - 2) + 1);
        return true;
      }));
  // 3000 words of "ab", ten to a line, padded to 40000 columns: about 12 MB in all.
  EXPECT_EQ(lines, 3u + 300 + 1 + 1);
  EXPECT_GT(pieces, 100u);
  EXPECT_TRUE(ends_at_lines);
  EXPECT_LT(largest, 64u * 1024 + 2 * 40'020);  // a piece, and at most one more line
  EXPECT_EQ(last_line, "+-----------+" + std::string(40'002, '-') + "+\n");
}

// Once the output is refused nothing more is laid out or offered.
TEST(BorderedTable, StopsAtTheFirstRefusedPiece) {
  std::string tall(200'000, '\n');
  std::size_t calls = 0;
  EXPECT_FALSE(platform::WriteBorderedTable({"k", "v"}, {{"a", tall}}, {}, [&](std::string_view) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1u);
}

TEST(BorderedTable, DisplayWidthCountsWideCharactersTwice) {
  EXPECT_EQ(platform::DisplayWidth("WebUi地址"), 9u);
  EXPECT_EQ(platform::DisplayWidth("运行时间(s)"), 11u);
  EXPECT_EQ(platform::DisplayWidth("e\xcc\x81"), 1u);  // combining accent takes no column
  EXPECT_EQ(platform::DisplayWidth("\xff"), 1u);
}

}  // namespace
