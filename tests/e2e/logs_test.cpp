// The driver log end to end: tail pages, following a growing log, interrupts and failures.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "harness.h"

namespace {

using e2e::Service;
using e2e::Workspace;

std::string Line(const std::string& run, std::int64_t i) {
  return fmt::format("INFO driver {} line {:06}", run, i);
}

// The range is half open: the line numbered end is left out, and first >= end gives an empty
// string. So the ranges 5000 to 10000 and 10000 to 20000 join without a gap or a repeat.
std::string Lines(const std::string& run, std::int64_t first, std::int64_t end) {
  std::string text;
  for (std::int64_t i = first; i < end; ++i) text += Line(run, i) + "\n";
  return text;
}

// The expected echo of one log answer, compared byte for byte. With the page size of 10000 used
// below, position is page * size + from, as in 4 * 10000 + 9800 = 49800. The first three arguments
// are written as JSON numbers, the last three as strings.
std::string Meta(std::int64_t count, std::int64_t total, std::int64_t position, std::int64_t page,
                 std::int64_t size, std::int64_t from) {
  return fmt::format(
      R"(meta: {{"count":{},"total":{},"position":{},"page":"{}","size":"{}","from":"{}","tail":"","version":1}})"
      "\n",
      count, total, position, page, size, from);
}

// googletest builds a new fixture for each test, so runs, faults and recorded requests do not
// carry over from one test to the next. Within a test they add up until they are cleared.
class LogsE2E : public ::testing::Test {
 protected:
  // Derived fixtures pass arguments here to set the service's pace. The connection is written in
  // the body, once the service has an endpoint, so a test can call ws.Submit straight away.
  explicit LogsE2E(std::vector<std::string> service_args = {}) : service(service_args) {
    ws.WriteStandardConnection(service.endpoint());
  }
  // Creates the run through the admin interface under a chosen id, so the expected text can be
  // built in advance. Without grow the log keeps the given length, which the exact comparisons
  // depend on.
  void MakeRun(const std::string& id, std::int64_t lines, bool grow = false) {
    service.Admin("POST", "/admin/run",
                  fmt::format(R"({{"JobRunId":"{}","WorkspaceId":"ws-e2e","lines":{},"grow":{}}})",
                              id, lines, grow));
  }
  // The page and from of every log request, in order.
  std::vector<std::string> Pages() {
    std::vector<std::string> pages;
    for (const auto& r : service.Requests()) {
      // Cuts a string value out of the raw request text. The 4 skips the two quotes around the
      // key, the colon and the opening quote: for page, the value starts 8 characters after the
      // match. The key must be present with a quoted value.
      auto field = [&](const std::string& key) {
        std::size_t at = r.find("\"" + key + "\":\"");
        return r.substr(at + key.size() + 4,
                        r.find('"', at + key.size() + 4) - at - key.size() - 4);
      };
      pages.push_back(field("page") + "/" + field("from") + "/" + field("size"));
    }
    return pages;
  }

  Service service;
  Workspace ws;
};

const std::string kHead = "正在执行【LOGS】操作...\nPrint driver logs\n";

TEST_F(LogsE2E, DefaultTailOfALongLog) {
  MakeRun("jr-big", 50000);
  auto r = ws.Submit({"--logs", "jr-big"});
  EXPECT_EQ(r.status, 0);
  // The request for one line learns the total. The default tail is 200 lines, so the start is
  // 50000 - 200 = 49800, which is page 4 from 9800.
  EXPECT_EQ(r.out, kHead + Meta(1, 50000, 0, 0, 1, 0) + Meta(200, 50000, 49800, 4, 10000, 9800) +
                       Lines("jr-big", 49800, 50000) + "\n");
  EXPECT_EQ(Pages(), (std::vector<std::string>{"0/0/1", "4/9800/10000"}));
}

TEST_F(LogsE2E, TailWithinAPage) {
  MakeRun("jr-odd", 45123);
  auto r = ws.Submit({"--logs", "jr-odd", "-n", "200"});
  EXPECT_EQ(r.status, 0);
  // 45123 - 200 = 44923, which is page 4 from 4923. The last page is not full, yet it holds the
  // whole tail, so one fetch is enough.
  EXPECT_EQ(r.out, kHead + Meta(1, 45123, 0, 0, 1, 0) + Meta(200, 45123, 44923, 4, 10000, 4923) +
                       Lines("jr-odd", 44923, 45123) + "\n");
  EXPECT_EQ(Pages(), (std::vector<std::string>{"0/0/1", "4/4923/10000"}));
}

TEST_F(LogsE2E, TailLongerThanTheLogShowsItAll) {
  for (std::string tail : {"200", "20000"}) {  // short by less, and by more, than a page
    // Requests add up over the loop; without this, Pages() in the second round would also hold the
    // first round's two.
    service.Admin("POST", "/admin/requests/clear");
    MakeRun("jr-short-" + tail, 150);
    auto r = ws.Submit({"--logs", "jr-short-" + tail, "--tail", tail});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kHead + Meta(1, 150, 0, 0, 1, 0) + Meta(150, 150, 0, 0, 10000, 0) +
                         Lines("jr-short-" + tail, 0, 150) + "\n");
    EXPECT_EQ(Pages(), (std::vector<std::string>{"0/0/1", "0/0/10000"}));
  }
}

TEST_F(LogsE2E, TailOverSeveralPages) {
  MakeRun("jr-pages", 20000);
  auto r = ws.Submit({"--logs", "jr-pages", "-n", "15000"});
  EXPECT_EQ(r.status, 0);
  // 20000 - 15000 = 5000, so the tail starts midway in page 0 and takes 5000 lines there, then all
  // 10000 of page 1. Each page's meta line comes directly before its lines.
  EXPECT_EQ(r.out, kHead + Meta(1, 20000, 0, 0, 1, 0) + Meta(5000, 20000, 5000, 0, 10000, 5000) +
                       Lines("jr-pages", 5000, 10000) + Meta(10000, 20000, 10000, 1, 10000, 0) +
                       Lines("jr-pages", 10000, 20000) + "\n");
}

TEST_F(LogsE2E, EmptyLog) {
  MakeRun("jr-empty", 0);
  auto r = ws.Submit({"--logs", "jr-empty"});
  EXPECT_EQ(r.status, 0);
  // With a total of 0 the client says so after the first answer, and no second meta line follows.
  EXPECT_EQ(r.out, kHead + Meta(0, 0, 0, 0, 1, 0) + "No Values.\n");

  // Following an empty log starts at its first line and ends with the interrupt.
  service.Admin("POST", "/admin/requests/clear");
  // The callback runs again as output arrives, so the flag keeps the signal to a single one.
  bool sent = false;
  auto followed =
      ws.SubmitWatching({"--logs", "jr-empty", "-f"}, [&](const std::string& out, pid_t pid) {
        // The meta line with size 10000 belongs to the second request, so the interrupt comes when
        // following has begun and not during the first lookup.
        if (!sent && out.find(Meta(0, 0, 0, 0, 10000, 0)) != std::string::npos) {
          ::kill(pid, SIGINT);
          sent = true;
        }
      });
  EXPECT_EQ(followed.status, 0);
  // Only the start is compared, since the number of polls before the client stops is not fixed.
  EXPECT_EQ(followed.out.rfind(kHead + Meta(0, 0, 0, 0, 1, 0) + Meta(0, 0, 0, 0, 10000, 0), 0), 0u)
      << followed.out;
  EXPECT_EQ(followed.out.substr(followed.out.size() - 1), "\n");
  EXPECT_EQ(Pages().at(1), "0/0/10000");
}

TEST_F(LogsE2E, UnknownRunFails) {
  auto r = ws.Submit({"--logs", "nope"});
  EXPECT_EQ(r.status, 1);
  // A refused lookup still prints the meta label, with nothing after it, before the error line.
  EXPECT_EQ(r.out.rfind(kHead + "meta: \n执行【LOGS】失败，错误信息：", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("pod not found: nope-driver"), std::string::npos) << r.out;
}

TEST_F(LogsE2E, FetchFailureMidTailWritesWhatWasFetched) {
  MakeRun("jr-fail", 25000);
  bool broken = false;
  auto r =
      ws.SubmitWatching({"--logs", "jr-fail", "-n", "25000"}, [&](const std::string& out, pid_t) {
        if (!broken && out.find(Line("jr-fail", 9999)) != std::string::npos) {
          service.Fault("GetSparkLog", R"("mode":"html500")");
          broken = true;
        }
      });
  EXPECT_EQ(r.status, 1);
  // The page already fetched stays in the output. The failed fetch adds an empty meta line, a
  // blank line and then the error.
  std::string expected_start = kHead + Meta(1, 25000, 0, 0, 1, 0) +
                               Meta(10000, 25000, 0, 0, 10000, 0) + Lines("jr-fail", 0, 10000) +
                               "meta: \n\n执行【LOGS】失败，错误信息：";
  EXPECT_EQ(r.out.rfind(expected_start, 0), 0u) << r.out.substr(r.out.size() - 300);
  EXPECT_NE(r.out.find(", in the driver log answer: <html><body><h1>500 Internal Server Error"),
            std::string::npos);
}

TEST_F(LogsE2E, TerminationDuringTheTailEndsWithoutFollowing) {
  MakeRun("jr-term", 25000);
  bool sent = false;
  auto r = ws.SubmitWatching({"--logs", "jr-term", "-n", "25000", "-f"},
                             [&](const std::string& out, pid_t pid) {
                               if (!sent && out.find(Line("jr-term", 9999)) != std::string::npos) {
                                 ::kill(pid, SIGTERM);
                                 sent = true;
                               }
                             });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHead + Meta(1, 25000, 0, 0, 1, 0) + Meta(10000, 25000, 0, 0, 10000, 0) +
                       Lines("jr-term", 0, 10000) + "\n");
  // Two requests in all: neither the remaining pages nor a follow poll were asked for after the
  // signal, although -f was given.
  EXPECT_EQ(Pages(), (std::vector<std::string>{"0/0/1", "0/0/10000"}));
}

class FollowE2E : public LogsE2E {
 protected:
  // A set rate of growth lets new lines appear between two polls.
  FollowE2E() : LogsE2E({"--log-lines-per-second", "40"}) {}
};

TEST_F(FollowE2E, FollowsAGrowingLogUntilInterrupted) {
  MakeRun("jr-grow", 10, /*grow=*/true);
  int metas = 0;
  bool sent = false;
  auto r = ws.SubmitWatching({"--logs", "jr-grow", "-f"}, [&](const std::string& out, pid_t pid) {
    // The output is searched from its start on each call, so the count has to begin at zero again.
    metas = 0;
    for (std::size_t at = out.find("meta: "); at != std::string::npos;
         at = out.find("meta: ", at + 1)) {
      ++metas;
    }
    // The meta fetch, the tail and one follow poll.
    if (!sent && metas >= 3) {
      ::kill(pid, SIGINT);
      sent = true;
    }
  });
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(sent);
  // Every line once, in order, with nothing missing between the first and the last.
  std::int64_t next = 0;
  std::size_t pos = 0;
  while ((pos = r.out.find("INFO driver jr-grow line ", pos)) != std::string::npos) {
    // The next number is expected at each match, so a repeated, missing or swapped line shows up
    // as a mismatch.
    EXPECT_EQ(r.out.substr(pos, Line("jr-grow", next).size()), Line("jr-grow", next));
    ++next;
    // Moves past the start of this match, so the search finds the following line and not the same
    // one again.
    pos += 10;
  }
  EXPECT_GT(next, 10) << "lines written after the tail were followed";
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n") << "the printer closes with an empty line";
}

// ---- saving the driver's lines ----

// The whole log in the file, the standard output as without saving, nothing left over.
TEST_F(LogsE2E, SaveWritesEveryLineOnceAndLeavesTheOutputAlone) {
  MakeRun("jr-save", 100000);
  // The reference for the saved run: the same command without saving, which prints the tail while
  // the file must hold all 100000 lines.
  auto plain = ws.Submit({"--logs", "jr-save"});
  auto saved = ws.Submit({"--logs", "jr-save", "--save", "driver.log"});
  ASSERT_EQ(saved.status, 0) << saved.out;
  EXPECT_EQ(saved.out, plain.out);
  EXPECT_EQ(saved.err, "") << "no progress where standard error is no terminal";
  // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing both texts of 100000
  // lines.
  EXPECT_TRUE(e2e::ReadFile(ws.work() / "driver.log") == Lines("jr-save", 0, 100000));
  EXPECT_FALSE(std::filesystem::exists(ws.work() / "driver.log.part"));
}

// On a terminal the save says how far it has come, in place, and clears the line at the end.
TEST_F(LogsE2E, SaveShowsProgressOnATerminalOnly) {
  MakeRun("jr-tty", 30000);
  auto r = ws.SubmitOnTerminal({"--logs", "jr-tty", "--save", "tty.log"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The carriage return goes back to the first column and the escape sequence erases to the end of
  // the line, so each report overwrites the one before.
  EXPECT_NE(r.out.find("\r\x1b[Ksaved "), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find(" of 30000 lines ("), std::string::npos);
  // The last erase must not be the one that opens a progress report; otherwise the final report
  // would stay on the screen.
  EXPECT_NE(r.out.rfind("\r\x1b[K"), r.out.rfind("\r\x1b[Ksaved ")) << "cleared at the end";
  EXPECT_EQ(e2e::ReadFile(ws.work() / "tty.log"), Lines("jr-tty", 0, 30000));
}

// A page cut short midway, and again when asked for once more: no file at all, and the count
// that was missing.
TEST_F(LogsE2E, SaveOfACutLogLeavesNoFile) {
  MakeRun("jr-cut", 100000);
  service.Fault("GetSparkLog", R"("mode":"truncated","after":4,"count":2)");
  auto r = ws.Submit({"--logs", "jr-cut", "--save", "driver.log"});
  EXPECT_EQ(r.status, 1);
  std::string saved = e2e::Capture(r.out, "incomplete: ([0-9]+) of 100000 lines");
  ASSERT_NE(saved, "<none>") << r.out;
  EXPECT_LT(std::stoi(saved), 100000);
  EXPECT_FALSE(std::filesystem::exists(ws.work() / "driver.log"));
  EXPECT_FALSE(std::filesystem::exists(ws.work() / "driver.log.part"));
}

class SaveFollowE2E : public LogsE2E {
 protected:
  SaveFollowE2E() : LogsE2E({"--log-lines-per-second", "100", "--state-interval-ms", "200"}) {}
};

// Following a growing log to the run's end saves what the run wrote, all of it.
TEST_F(SaveFollowE2E, FollowedToTheEndOfTheRun) {
  // Written out because MakeRun has no way to set a final state or a duration, and this run has to
  // end by itself for --wait to return.
  service.Admin("POST", "/admin/run",
                R"({"JobRunId":"jr-grow","WorkspaceId":"ws-e2e","lines":3,"grow":true,)"
                R"("final_state":"Succeeded","duration_ms":2500})");
  auto r = ws.Submit(
      {"--logs", "jr-grow", "-f", "--wait", "--poll-interval", "200ms", "--save", "out.log"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::string file = e2e::ReadFile(ws.work() / "out.log");
  // How far the log grows depends on timing, so the total is taken from the file and then checked
  // against the expected lines and the service's own total.
  auto total = static_cast<std::int64_t>(std::ranges::count(file, '\n'));
  EXPECT_GT(total, 3);
  EXPECT_EQ(file, Lines("jr-grow", 0, total));
  // A tail of one line is enough to make the client print the meta with the finished log's total.
  auto after = ws.Submit({"--logs", "jr-grow", "-n", "1"});
  EXPECT_NE(after.out.find(fmt::format("\"total\":{},", total)), std::string::npos) << after.out;
}

}  // namespace
