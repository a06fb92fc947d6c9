#include "cli/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tabstop.h"
#include "test_support.h"

namespace {

using Cells = std::vector<std::string>;
using Table = std::vector<Cells>;

std::string TabText(const Table& table) {
  std::string text;
  for (const auto& row : table) {
    for (const auto& cell : row) text.append(cell).append("\t");
    text += '\n';
  }
  return text;
}

std::string Laid(const Table& table, platform::TabstopOptions options) {
  platform::ColumnLayout layout(options);
  for (const auto& row : table) EXPECT_TRUE(layout.Measure(row));
  std::string out;
  for (const auto& row : table) layout.AppendLine(out, row);
  return out;
}

TEST(ColumnLayout, ListColumnsAndBars) {
  EXPECT_EQ(Laid({{"ID", "Name"}, {"----", "-----"}, {"1", "长名字长名字"}, {"2", ""}}, {}),
            "ID   |Name   |\n"
            "---- |-----  |\n"
            "1    |长名字长名字 |\n"
            "2    |       |\n");
}

// The two-pass layout must give the tab writer's bytes for every table it accepts.
TEST(ColumnLayout, GivesTheTabWritersLayout) {
  const std::vector<Table> tables = {
      {{"ID", "Name", "State"}, {"----", "----", "-----"}},
      {{"ID", "Name", "State"}, {"--", "--", "--"}, {"1", "中文名字", ""}, {"22", "", "Running"}},
      {{"a", "b"}, {"\xc3", "\xe4\xb8"}, {"\x80\x80\x80", "ok"}},  // invalid UTF-8
      {{"", ""}, {"", ""}},
      {{"e\xcc\x81", "x"}, {std::string(300, 'w'), "y"}},
  };
  const std::vector<platform::TabstopOptions> options = {
      {},
      {.min_width = 6, .tab_width = 0, .padding = 2, .pad_char = '.', .debug = false},
      {.min_width = 0, .tab_width = 8, .padding = 1, .pad_char = '\t', .debug = true},
      {.min_width = 0, .tab_width = 0, .padding = 1, .pad_char = '\t', .debug = false},
  };
  for (std::size_t o = 0; o < options.size(); ++o) {
    for (std::size_t t = 0; t < tables.size(); ++t) {
      EXPECT_EQ(Laid(tables[t], options[o]), platform::Tabstop(TabText(tables[t]), options[o]))
          << "options " << o << ", table " << t;
    }
  }
}

TEST(ColumnLayout, RefusesCellsTheTabWriterWouldBreakAndRaggedLines) {
  for (const std::string bad : {"a\tb", "a\nb", "a\vb", "a\fb",
                                "a\xff"
                                "b\xff"}) {
    platform::ColumnLayout layout;
    EXPECT_TRUE(layout.Measure(Cells{"x", "y"}));
    EXPECT_FALSE(layout.Measure(Cells{bad, "y"})) << bad;
    EXPECT_FALSE(layout.Usable());
  }
  platform::ColumnLayout ragged;
  EXPECT_TRUE(ragged.Measure(Cells{"x", "y"}));
  EXPECT_FALSE(ragged.Measure(Cells{"x"}));
  ragged.Reset();
  EXPECT_TRUE(ragged.Usable());
}

// The list action against answers given as text: what it prints, logs and returns.
class ShowListTest : public ::testing::Test {
 protected:
  using Run = datas::ListJobRunResponseBodyJobRun;

  void SetUp() override {
    utils::CumulaneConnection connection{"AK", "SK", "r1", "http://h:1", "w", "", ""};
    base.Connection = std::make_shared<utils::CumulaneConnection>(connection);
    base.Client = *utils::NewClient(connection);
    base.Client->Send = [this](const utils::HttpRequest&) {
      ++calls;
      return platform::Result<std::string>(answer);
    };
  }

  platform::Status List() {
    static const cli::ListShape<Run> shape{
        .action = "ListJobRuns",
        .header = "ID\tAppId\tAppName\t",
        .rule = "--\t-----\t-------\t",
        .failure_log = "Failed to list job run",
        .heading = cli::RunListHeading,
        .cells =
            [](const Run& run, std::int64_t number, std::vector<std::string>& cells) {
              cells.insert(cells.end(), {std::to_string(number), run.AppId, run.AppName});
            },
    };
    return cli::ShowList<Run, "JobRuns">(base, shape, datas::ListJobRunsRequest{});
  }
  // What the old one-pass layout printed for these rows.
  static std::string Expected(std::int64_t total, std::int64_t max, const Table& rows) {
    Table table{{"ID", "AppId", "AppName"}, {"--", "-----", "-------"}};
    table.insert(table.end(), rows.begin(), rows.end());
    return cli::RunListHeading(total, max) + platform::Tabstop(TabText(table));
  }

  utils::BaseClient base;
  std::string answer;
  test_support::CapturedConsole console;
  int calls = 0;
};

TEST_F(ShowListTest, PrintsEveryRowOfTheLastSpellingOfTheList) {
  struct Case {
    std::string data;
    Table rows;
  };
  const std::vector<Case> cases = {
      {R"("TotalCount":2,"MaxResults":5,"JobRuns":[{"AppId":"a1","AppName":"中文"},{"AppId":"a2"}])",
       {{"1", "a1", "中文"}, {"2", "a2", ""}}},
      // A later spelling of the key replaces the earlier list, numbering included.
      {R"("TotalCount":2,"MaxResults":5,"JobRuns":[{"AppId":"old"},{"AppId":"older"}],)"
       R"("jobruns":[{"AppId":"new"}])",
       {{"1", "new", ""}}},
      {R"("TotalCount":2,"MaxResults":5,"JobRuns":[{"AppId":"gone"}],"JobRuns":null)", {}},
      {R"("TotalCount":2,"MaxResults":5)", {}},
      // A cell the column layout cannot take is laid out as the tab writer reads it.
      {R"("TotalCount":2,"MaxResults":5,"JobRuns":[{"AppId":"a\tb","AppName":"x\ny"},{}])",
       {{"1", "a\tb", "x\ny"}, {"2", "", ""}}},
  };
  for (const auto& c : cases) {
    answer = R"({"Code":0,"Message":"","RequestId":"r","Data":{)" + c.data + "}}";
    console.out.clear();
    ASSERT_TRUE(List()) << c.data;
    EXPECT_EQ(console.out, Expected(2, 5, c.rows)) << c.data;
  }
}

TEST_F(ShowListTest, AFaultyAnswerPrintsNothing) {
  struct Case {
    std::string answer;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"Code":7,"Message":"refused","Data":{"JobRuns":[{"AppId":"a"}]}})", "refused"},
      // The fault is in the last row: nothing of the rows before it may have been written.
      {R"({"Code":0,"Data":{"JobRuns":[{"AppId":"a"},{"AppId":"b"},{"UsageResource":"x"}]}})",
       "rsp body: "},
      {"null", "rsp body: null"},
  };
  for (const auto& c : cases) {
    answer = c.answer;
    console.out.clear();
    auto listed = List();
    ASSERT_FALSE(listed) << c.answer;
    EXPECT_TRUE(listed.error().Message().starts_with(c.error)) << listed.error().Message();
    EXPECT_EQ(console.out, "") << c.answer;
  }
  EXPECT_EQ(calls, 3);  // one request each, never retried
}

}  // namespace
