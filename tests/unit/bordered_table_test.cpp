#include "platform/bordered_table.h"

#include <gtest/gtest.h>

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

TEST(BorderedTable, DisplayWidthCountsWideCharactersTwice) {
  EXPECT_EQ(platform::DisplayWidth("WebUi地址"), 9u);
  EXPECT_EQ(platform::DisplayWidth("运行时间(s)"), 11u);
  EXPECT_EQ(platform::DisplayWidth("e\xcc\x81"), 1u);  // combining accent takes no column
  EXPECT_EQ(platform::DisplayWidth("\xff"), 1u);
}

}  // namespace
