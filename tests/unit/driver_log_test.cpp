#include "cli/driver_log.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>

#include "platform/console.h"
#include "test_support.h"

namespace {

using test_support::CapturedConsole;

TEST(DriverLog, GetMetaLogSplitsTheAnswer) {
  const std::string meta =
      R"({"count":2,"total":9,"position":7,"page":"0","size":"10000","from":"7","tail":"","version":1})";
  struct Case {
    std::string answer;
    std::string text;
  } cases[] = {
      {meta + "\na\nb", "a\nb"},
      {meta + "Xa", "a"},  // the separator is skipped whatever it is
      {meta, ""},
      {meta + "\n", ""},
  };
  for (const auto& c : cases) {
    CapturedConsole console;
    auto split = cli::getMetaLog(c.answer);
    ASSERT_TRUE(split.has_value()) << c.answer;
    EXPECT_EQ(split->text, c.text);
    EXPECT_EQ(split->meta.Count, 2);
    EXPECT_EQ(split->meta.Total, 9);
    EXPECT_EQ(split->meta.Position, 7);
    EXPECT_EQ(console.out, "meta: " + meta + "\n");
  }
}

TEST(DriverLog, GetMetaLogFailures) {
  struct Case {
    std::string answer;
    std::string printed;
    std::string error_fragment;
  } cases[] = {
      {"pod not found", "meta: \n", "in the driver log answer: pod not found"},
      {R"({"count":"2"}x)", "meta: {\"count\":\"2\"}\n",
       "in the driver log answer: {\"count\":\"2\"}x"},
      {R"({"page":3})", "meta: {\"page\":3}\n", "in the driver log answer"},
  };
  for (const auto& c : cases) {
    CapturedConsole console;
    auto split = cli::getMetaLog(c.answer);
    ASSERT_FALSE(split.has_value()) << c.answer;
    EXPECT_NE(split.error().Message().find(c.error_fragment), std::string::npos)
        << split.error().Message();
    EXPECT_EQ(console.out, c.printed);
  }
}

TEST(DriverLog, PageArithmetic) {
  struct Case {
    std::int64_t total, tail, page, from;
  } tails[] = {
      {50000, 200, 4, 9800},
      {45123, 200, 4, 4923},
      {150, 200, 0, 0},
      {150, 20150, 0, 0},  // far longer than the log: still the whole log
      {50000, 0, 5, 0},
      {45123, 0, 4, 5123},
      {10000, 10000, 0, 0},
      {100, -5, 0, 105},  // a negative tail starts past the end
      {100, INT64_MIN, 922337203685477, 5807},
      {INT64_MAX, INT64_MIN, 922337203685477, 5807},
      {INT64_MAX, 0, 922337203685477, 5807},
  };
  for (const auto& c : tails) {
    auto at = cli::TailStart(c.total, c.tail);
    EXPECT_EQ(at.page, c.page) << c.total << " " << c.tail;
    EXPECT_EQ(at.from, c.from) << c.total << " " << c.tail;
  }
  struct Next {
    cli::PagePosition at;
    std::int64_t count, position;
    cli::PagePosition next;
  } follows[] = {
      {{4, 4923}, 200, 44923, {4, 5123}},
      {{4, 9800}, 200, 49800, {5, 0}},
      {{0, 0}, 0, 0, {0, 0}},
      {{2, 100}, 9900, 20100, {3, 0}},
      {{2, 100}, 50, 20100, {2, 150}},
      {{7, 0}, INT64_MAX, 9999, {8, 0}},
      {{INT64_MAX, 0}, 10000, 0, {INT64_MAX, 0}},
  };
  for (const auto& c : follows) {
    datas::SparkLogResponseMetaV1 meta;
    meta.Count = c.count;
    meta.Position = c.position;
    auto next = cli::NextFollow(c.at, meta);
    EXPECT_EQ(next.page, c.next.page);
    EXPECT_EQ(next.from, c.next.from);
  }
}

TEST(DriverLog, MetasNoLogCanHaveAreRefused) {
  struct Case {
    std::int64_t count, position, total;
    bool sane;
  } cases[] = {
      {200, 49800, 50000, true},
      {0, INT64_MAX, 5, true},  // the answer to a tail that starts past any line
      {INT64_MAX, 10, 100, false},
      {10, INT64_MAX, INT64_MAX, false},
      {-1, 0, 5, false},
      {0, -1, 5, false},
      {0, 0, -5, false},
  };
  for (const auto& c : cases) {
    datas::SparkLogResponseMetaV1 meta;
    meta.Count = c.count;
    meta.Position = c.position;
    meta.Total = c.total;
    auto checked = cli::CheckMeta(meta);
    EXPECT_EQ(checked.has_value(), c.sane) << c.count << " " << c.position << " " << c.total;
    if (!c.sane) {
      EXPECT_EQ(checked.error().Message(),
                "impossible driver log meta: count " + std::to_string(c.count) + ", position " +
                    std::to_string(c.position) + ", total " + std::to_string(c.total));
    }
  }
}

// A saved page must be the one asked for, follow the lines saved and hold what its meta says.
TEST(DriverLog, PagesASaveTakes) {
  struct Case {
    cli::PagePosition asked;
    std::int64_t count, position, saved;
    std::string text;
    std::string refusal;  // empty: taken
  } cases[] = {
      {{1, 0}, 2, 10000, 10000, "a\nb", ""},
      {{1, 0}, 2, 10000, 10000, "a\nb\n", ""},
      {{2, 9800}, 0, 29800, 20000, "", ""},  // no lines: nothing to follow on from
      {{1, 0}, 2, 0, 10000, "a\nb", "the service answered line 0 for line 10000 (page 1, from 0)"},
      {{0, 5}, 1, 5, 3, "a", "the service answered from line 5 where 3 lines are saved"},
      {{0, 3}, 3, 3, 3, "a\nb", "the service answered 2 lines where its meta says 3"},
      {{INT64_MAX, 0}, 0, 0, 0, "", "the service answered line 0 for line"},
  };
  for (const auto& c : cases) {
    cli::MetaLog answer;
    answer.meta.Count = c.count;
    answer.meta.Position = c.position;
    answer.text = c.text;
    auto checked = cli::CheckPage(c.asked, answer, c.saved);
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked.has_value()) << checked.error().Message();
    } else {
      ASSERT_FALSE(checked.has_value()) << c.refusal;
      EXPECT_TRUE(checked.error().Message().starts_with(c.refusal)) << checked.error().Message();
    }
  }
}

TEST(DriverLog, PrinterWritesEveryTextInOrderBeforeClosing) {
  CapturedConsole console;
  auto printer = cli::NewDefaultPrinter();
  std::thread task([printer] { printer->Run(); });
  for (int i = 0; i < 50; ++i) printer->Log(i % 10 == 0 ? "" : "t" + std::to_string(i));
  printer->Close();
  printer->Stop();
  task.join();
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    if (i % 10 != 0) expected += "t" + std::to_string(i) + "\n";
  }
  EXPECT_EQ(console.out, expected + "\n");
}

}  // namespace
