#include "platform/tabstop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::string_view kJobHeader =
    "ID\tAppId\tAppName\tAppStatus\tJobRunId\tSubmitTime\tStartTime\tEndTime\tReleaseVersion\t"
    "ResourceUsage\tGpuResourceUsage\t\n"
    "----\t-----\t--------\t-------\t--------\t---------\t----------\t------\t--------------\t"
    "--------------\t--------------\t\n";

TEST(Tabstop, EmptyJobTableIsHeaderAndRulePaddedAndBarred) {
  EXPECT_EQ(platform::Tabstop(kJobHeader),
            "ID   |AppId |AppName  |AppStatus |JobRunId |SubmitTime |StartTime  |EndTime |"
            "ReleaseVersion |ResourceUsage  |GpuResourceUsage |\n"
            "---- |----- |-------- |-------   |-------- |---------  |---------- |------  |"
            "-------------- |-------------- |--------------   |\n");
}

TEST(Tabstop, LongCellWidensItsColumnOnEveryLineAndWidthCountsCharacters) {
  std::string text(kJobHeader);
  text += "1\ta\tspark-pi-estimation-long\tR\tj\ts\t\t\tv\t0\t0\t\n";
  text += "2\tb\t中文名\tR\tj\ts\t\t\tv\t0\t0\t\n";
  EXPECT_EQ(
      platform::Tabstop(text),
      "ID   |AppId |AppName                  |AppStatus |JobRunId |SubmitTime |StartTime  |"
      "EndTime |ReleaseVersion |ResourceUsage  |GpuResourceUsage |\n"
      "---- |----- |--------                 |-------   |-------- |---------  |---------- |"
      "------  |-------------- |-------------- |--------------   |\n"
      "1    |a     |spark-pi-estimation-long |R         |j        |s          |           |"
      "        |v              |0              |0                |\n"
      "2    |b     |中文名                      |R         |j        |s          |           |"
      "        |v              |0              |0                |\n");
}

TEST(Tabstop, ColumnBlocksEndWhereALineHasNoCellInThatColumn) {
  struct Case {
    std::string_view name, in, out;
  };
  const Case cases[] = {
      // Column 1 is two separate blocks: the middle line ends after column 0.
      {"blocks", "a\tb\tc\nxxx\tyyyyy\nz\twww\tv\n", "a   |b |c\nxxx |yyyyy\nz   |www |v\n"},
      {"line without tab", "a\tb\t\nplain\nccc\t\n", "a |b |\nplain\nccc |\n"},
      // A tab inside a value opens an extra cell, which forms a block of its own.
      {"embedded tab", "n\tv\t\n1\ta\tb\t\n", "n |v |\n1 |a |b |\n"},
      {"embedded line end", "n\tv\t\n1\ta\nb\t\n", "n |v |\n1 |a\nb |\n"},
      {"unfinished last line", "a\tb", "a |b"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Tabstop(c.in), c.out) << c.name;
}

// A listed value full of tabs makes one column per tab; columns nest, and half a million
// of them must not exhaust the stack.
TEST(Tabstop, HalfAMillionCellsInOneLine) {
  constexpr std::size_t kTabs = 500'000;
  std::string expected = " ";
  for (std::size_t i = 1; i < kTabs; ++i) expected += "| ";
  expected += "|\n";
  EXPECT_EQ(platform::Tabstop(std::string(kTabs, '\t') + "\n"), expected);
}

TEST(Tabstop, WriterKeepsCellsAcrossWritesAndHonoursOptions) {
  platform::TabWriter writer(
      {.min_width = 4, .tab_width = 0, .padding = 2, .pad_char = '.', .debug = false});
  writer.Write("a\tb");
  writer.Write("bbbbb\tc\n");
  writer.Write("dd\te\tf\n");
  EXPECT_EQ(writer.Flush(), "a...bbbbbb..c\ndd..e.......f\n");
  writer.Write("x\t\n");
  EXPECT_EQ(writer.Flush(), "x...\n");
}

// A long table reaches the writer in pieces that end at line ends and join to what Flush
// gives; after a refused piece nothing more is offered and the refusal is reported.
TEST(Tabstop, FlushToHandsOnLineEndedPiecesAndStopsAtARefusal) {
  std::string text(kJobHeader);
  for (int i = 0; i < 20'000; ++i)
    text += std::to_string(i) + "\tapp-" + std::to_string(i) + "\t\n";
  platform::TabWriter whole;
  whole.Write(text);
  const std::string expected = whole.Flush();

  platform::TabWriter writer;
  writer.Write(text);
  std::vector<std::string> pieces;
  EXPECT_TRUE(writer.FlushTo([&](std::string_view piece) {
    pieces.emplace_back(piece);
    return true;
  }));
  ASSERT_GT(pieces.size(), 2u);
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_TRUE(piece.ends_with('\n'));
    joined += piece;
  }
  EXPECT_EQ(joined, expected);

  platform::TabWriter refused;
  refused.Write(text);
  int offered = 0;
  EXPECT_FALSE(refused.FlushTo([&](std::string_view) {
    ++offered;
    return false;
  }));
  EXPECT_EQ(offered, 1);
}

}  // namespace

// Long ASCII runs are counted eight bytes at a time: the cases put the first wide or broken
// byte on either side of an eight-byte boundary.
TEST(CodePointCount, CountsCharactersAcrossTheAsciiRuns) {
  struct Case {
    std::string text;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"abcdefg", 7},
      {"abcdefgh", 8},
      {"abcdefghijklmnopq", 17},
      {"abcdefgh中文", 10},
      {"abcdefg中文", 9},
      {"abcdefghijklmno\xC3\xA9", 16},
      {"abcdefgh\xFF\xFEz", 11},  // each byte of a broken sequence counts as one
      {"中文abcdefghijklmnop", 18},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::CodePointCount(c.text), c.count) << c.text;
}

// Cells are searched eight bytes at a time for the bytes that split them: the cases put each
// such byte (and the escape byte, which stops the plain layout) on either side of a boundary.
TEST(TableLayout, FindsSplittingBytesAnywhereInALongCell) {
  for (char odd : {'\t', '\v', '\n', '\f', '\xff'}) {
    for (std::size_t at : {0, 7, 8, 15, 16, 20}) {
      std::string cell(21, 'x');
      cell[at] = odd;
      std::vector<std::string> cells{cell, "y"};
      platform::ColumnLayout layout;
      EXPECT_FALSE(layout.Measure(cells)) << static_cast<int>(odd) << " at " << at;
    }
  }
  // A byte just below or above the range, or a wide character, splits nothing.
  std::vector<std::string> cells{std::string(16, 'x') + "\x08\x0d\x1f\xfe" + "中文", "y"};
  platform::ColumnLayout layout;
  EXPECT_TRUE(layout.Measure(cells));
}
