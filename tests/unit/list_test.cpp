#include "cli/list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/pages.h"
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

std::string LaidInBlocks(const Table& table, platform::TabstopOptions options) {
  platform::TableLayout layout(options);
  for (const auto& row : table) layout.Measure(row);
  EXPECT_TRUE(layout.Usable());
  layout.BeginWriting();
  std::string out;
  for (const auto& row : table) layout.AppendLine(out, row);
  return out;
}

// Whatever a cell holds, and wherever, the two-pass layout writes the tab writer's bytes.
TEST(TableLayout, GivesTheTabWritersBytesAroundOddCells) {
  const std::vector<std::string> odd = {
      "a\tb", "x\ny", "\n", "p\vq", "f\fg", "a\n\nb", "\t\t", "\r", "long\ttext\there", ""};
  const Table plain = {{"ID", "Name", "State"},
                       {"--", "----", "-----"},
                       {"1", "中文名字", "Running"},
                       {"22", "", "x"},
                       {"333", "nnnnnnnnnn", ""}};
  const std::vector<platform::TabstopOptions> options = {
      {},
      {.min_width = 6, .tab_width = 0, .padding = 2, .pad_char = '.', .debug = false},
      {.min_width = 0, .tab_width = 8, .padding = 1, .pad_char = '\t', .debug = true},
  };
  for (const auto& option : options) {
    EXPECT_EQ(LaidInBlocks(plain, option), platform::Tabstop(TabText(plain), option));
    for (const std::string& cell : odd) {
      for (std::size_t r = 0; r < plain.size(); ++r) {
        for (std::size_t c = 0; c < plain[r].size(); ++c) {
          Table table = plain;
          table[r][c] = cell;
          // A second odd cell further down, so that blocks end and start again.
          table[(r + 2) % table.size()][(c + 1) % 3] += cell;
          EXPECT_EQ(LaidInBlocks(table, option), platform::Tabstop(TabText(table), option))
              << "cell " << cell << " at " << r << "," << c;
        }
      }
    }
  }
}

TEST(TableLayout, OnlyTheEscapeByteIsLeftToTheTabWriter) {
  platform::TableLayout layout;
  layout.Measure(Cells{"x\ty", "z"});
  EXPECT_TRUE(layout.Usable());
  layout.Measure(Cells{"a\xff\tb\xff", "z"});
  EXPECT_FALSE(layout.Usable());
  layout.Reset();
  EXPECT_TRUE(layout.Usable());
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
              cli::SetCells(cells, {std::to_string(number), run.AppId, run.AppName});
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
  std::vector<Case> cases = {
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
       {{"1", "a\tb", "x\ny"},
        {"2", "", ""}}},  // Cells of every length are kept whole until the table is written.
      {R"("TotalCount":2,"MaxResults":5,"JobRuns":[{"AppId":")" + std::string(127, 'a') +
           R"(","AppName":")" + std::string(300000, 'b') + R"("},{"AppId":")" +
           std::string(128, 'c') + R"("}])",
       {{"1", std::string(127, 'a'), std::string(300000, 'b')}, {"2", std::string(128, 'c'), ""}}},
  };
  // Rows that take more as shown than in the answer are not kept: a second decoding writes
  // them, the last spelling's only.
  Case empties{R"("TotalCount":2,"MaxResults":5,"JobRuns":[{"AppId":"old"}],"JobRuns":[{})", {}};
  for (int i = 1; i <= 300; ++i) {
    if (i > 1) empties.data += ",{}";
    empties.rows.push_back({std::to_string(i), "", ""});
  }
  empties.data += "]";
  cases.push_back(empties);
  for (const auto& c : cases) {
    answer = R"({"Code":0,"Message":"","RequestId":"r","Data":{)" + c.data + "}}";
    console.out.clear();
    ASSERT_TRUE(List()) << c.data;
    EXPECT_EQ(console.out, Expected(2, 5, c.rows)) << c.data;
  }
}

// Past the answer's first 64 KiB the rows are kept in the answer itself. Rows that come to take
// more than their elements (empty ones) end that keeping, and the answer is read again from the
// first such row: the table is the same, numbering included, and only the last spelling counts.
TEST_F(ShowListTest, KeepsRowsInTheAnswerAndReadsAgainWhereTheyNoLongerFit) {
  auto longRows = [](int count, std::string& data, Table& rows) {
    for (int i = 0; i < count; ++i) {
      if (data[data.find_last_not_of(' ')] != '[') data += ", ";
      std::string id = fmt::format("{:0>100}", i);
      data += R"({"AppId":")" + id + R"(","AppName":"n"})";
      rows.push_back({std::to_string(rows.size() + 1), id, "n"});
    }
  };
  auto emptyRows = [](int count, std::string& data, Table& rows) {
    for (int i = 0; i < count; ++i) {
      if (data[data.find_last_not_of(' ')] != '[') data += ", ";
      data += "{}";
      rows.push_back({std::to_string(rows.size() + 1), "", ""});
    }
  };
  struct Case {
    std::string name;
    std::string data;
    Table rows;
  };
  std::vector<Case> cases(4);
  cases[0].name = "all kept, in the answer past 64 KiB";
  cases[0].data = R"("JobRuns":[)";
  longRows(1000, cases[0].data, cases[0].rows);
  cases[1].name = "kept, then read again from the first row that does not fit";
  cases[1].data = R"("JobRuns":[)";
  longRows(700, cases[1].data, cases[1].rows);
  emptyRows(5000, cases[1].data, cases[1].rows);
  cases[2].name = "a later spelling after the keeping ended";
  cases[2].data = cases[1].data + R"(],"jobruns":[)";
  longRows(3, cases[2].data, cases[2].rows);
  cases[3].name = "read again, then a later spelling read again";
  cases[3].data = cases[1].data + R"(], "JobRuns" : [ )";
  longRows(600, cases[3].data, cases[3].rows);
  emptyRows(20000, cases[3].data, cases[3].rows);
  for (const Case& c : cases) {
    answer = R"({"Code":0,"Message":"","RequestId":"r","Data":{"TotalCount":2,"MaxResults":5,)" +
             c.data + "]}}";
    console.out.clear();
    ASSERT_TRUE(List()) << c.name;
    EXPECT_EQ(console.out, Expected(2, 5, c.rows)) << c.name;
  }
}

// Lists drawn at random (fixed seeds): long and empty elements in runs, escapes that shrink or
// split a cell, blanks around the separators, a second spelling now and then. Whichever way
// the rows are kept or read again, the table is the one the whole list gives.
TEST_F(ShowListTest, RandomListsGiveTheWholeListsTable) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    std::string data;
    Table rows;
    const unsigned spellings = 1 + below(2);
    for (unsigned spelling = 0; spelling < spellings; ++spelling) {
      rows.clear();
      data += spelling == 0 ? R"("JobRuns":[)" : R"(], "JobRuns" :[ )";
      const unsigned runs = 2 + below(6);
      for (unsigned run = 0; run < runs; ++run) {
        const bool empty = below(2) == 0;
        const unsigned count = 1 + below(empty ? 6000 : 900);
        for (unsigned i = 0; i < count; ++i) {
          if (data[data.find_last_not_of(' ')] != '[') data += below(4) == 0 ? " ,\n " : ",";
          std::string number = std::to_string(rows.size() + 1);
          if (empty) {
            data += "{}";
            rows.push_back({number, "", ""});
            continue;
          }
          std::string id(below(200), 'a' + static_cast<char>(below(26)));
          std::string name;
          std::string json_name;
          switch (below(4)) {
            case 0:
              name = "é";
              json_name = R"(\u00e9)";
              break;
            case 1:
              name = "x\ny";
              json_name = R"(x\ny)";
              break;
            default:
              name = json_name = "n";
          }
          data += R"({"AppId":")" + id + R"(","AppName":")" + json_name + R"("})";
          rows.push_back({number, id, name});
        }
      }
    }
    answer = R"({"Code":0,"Message":"","RequestId":"r","Data":{"TotalCount":2,"MaxResults":5,)" +
             data + "]}}";
    console.out.clear();
    ASSERT_TRUE(List()) << "seed " << seed;
    EXPECT_EQ(console.out, Expected(2, 5, rows)) << "seed " << seed;
  }
}

// For a script the list's document goes out as the rows are written, masked, and nothing is
// left for the end of the run.
TEST_F(ShowListTest, WritesTheDocumentAsItGoes) {
  base.Client->KeepDocuments = true;
  struct Case {
    std::string data, document;
    Table rows;
  };
  const std::vector<Case> cases = {
      {R"("TotalCount":2,"MaxResults":5,"JobRuns":[{"AppId":"old"}],)"
       R"("JobRuns":[{"AppId":"a<b","AppName":"{\"Token\":\"tk\"}"}])",
       R"({"MaxResults":5,"TotalCount":2,"JobRuns":[{"AppId":"a\u003cb",)"
       R"("AppName":"{\"Token\":\"******\"}","StartTime":"","EndTime":""}]})",
       {{"1", "a<b", R"({"Token":"tk"})"}}},
      {R"("TotalCount":2,"MaxResults":5)", R"({"MaxResults":5,"TotalCount":2,"JobRuns":[]})", {}},
  };
  for (const auto& c : cases) {
    answer = R"({"Code":0,"Message":"","RequestId":"r","Data":{)" + c.data + "}}";
    console.out.clear();
    ASSERT_TRUE(List()) << c.data;
    // The rows of the table and of the document go out as a second decoding writes them, in
    // pieces: these small ones at the end, the table's first.
    EXPECT_EQ(console.out, Expected(2, 5, c.rows) + c.document + "\n");
    EXPECT_TRUE(base.Client->LastDocument.AlreadyWritten());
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

// A name filter judges rows within the run's time limit: once it has run out, mid-list, the
// list ends as timed out and prints nothing; with time left the matching rows are the table.
TEST_F(ShowListTest, TheTimeLimitBoundsTheFilter) {
  const cli::ListShape<Run> shape{
      .action = "ListJobRuns",
      .header = "ID\tAppName\t",
      .rule = "--\t-------\t",
      .failure_log = "",
      .heading = cli::RunListHeading,
      .cells =
          [](const Run& run, std::int64_t number, std::vector<std::string>& cells) {
            cli::SetCells(cells, {std::to_string(number), run.AppName});
          },
      .facts =
          [](const Run& run) {
            return cli::RunFacts{run.JobRunId, run.AppName, "", ""};
          },
  };
  cli::RunFilter filter;
  filter.name_pattern = "etl-*";
  cli::ListWatch<Run> watch;
  watch.filter = &filter;
  answer = R"({"Code":0,"Data":{"TotalCount":3,"MaxResults":3,"JobRuns":[{"AppName":"etl-a"},)"
           R"({"AppName":"web"},{"AppName":"etl-b"}]}})";
  for (bool runs_out : {false, true}) {
    base.Client->Limits.deadline = utils::SteadyClock::now() + std::chrono::hours(1);
    base.Client->Send = [&](const utils::HttpRequest&) {
      // The answer takes the rest of the time limit.
      if (runs_out) base.Client->Limits.deadline = utils::SteadyClock::now();
      return platform::Result<std::string>(answer);
    };
    console.out.clear();
    auto listed = cli::ShowList<Run, "JobRuns">(base, shape, datas::ListJobRunsRequest{}, watch);
    if (!runs_out) {
      ASSERT_TRUE(listed) << listed.error().Message();
      EXPECT_EQ(console.out,
                cli::RunListHeading(3, 3) +
                    platform::Tabstop(TabText(
                        {{"ID", "AppName"}, {"--", "-------"}, {"1", "etl-a"}, {"2", "etl-b"}})));
      continue;
    }
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().Kind(), platform::ErrorKind::kDeadline);
    EXPECT_EQ(console.out, "");
  }
}

// A row's cells take the place of the row before: fewer or more of them, longer or shorter.
TEST(SetCells, ReplacesTheCellsOfTheRowBefore) {
  std::vector<std::string> cells;
  cli::SetCells(cells, {"a", "a cell longer than the short string room", "c"});
  cli::SetCells(cells, {"one", "two"});
  EXPECT_EQ(cells, (std::vector<std::string>{"one", "two"}));
  cli::SetCells(cells, {"", "x", "a third cell longer than the short string room"});
  EXPECT_EQ(cells,
            (std::vector<std::string>{"", "x", "a third cell longer than the short string room"}));
}

// A buffer filled whole starts on a large page's boundary and holds its bytes where it was
// given; the request ends with the reserve, so the next large block is an ordinary one.
TEST(ReserveWhole, StartsOnA2MiBBoundaryForThatBufferOnly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer builds keep their own allocator";
#endif
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  auto offset = [&](const std::string& s) {
    return reinterpret_cast<std::uintptr_t>(s.data()) % kLargePage;
  };
  const std::size_t bytes = 5 * kLargePage + 123;
  std::string whole;
  platform::ReserveWhole(whole, bytes);
  ASSERT_GE(whole.capacity(), bytes);
  EXPECT_EQ(offset(whole), 0u);
  const char* start = whole.data();
  whole.append(bytes, 'w');
  EXPECT_EQ(whole.data(), start);
  EXPECT_EQ(whole.find_first_not_of('w'), std::string::npos);

  std::string ordinary;
  ordinary.reserve(bytes);
  EXPECT_NE(offset(ordinary), 0u);  // glibc puts its own header first
  std::string small;
  platform::ReserveWhole(small, 100);
  small.assign(100, 's');
  EXPECT_EQ(small, std::string(100, 's'));
}

}  // namespace
