// The job-run list narrowed by state, name and submission time, what it says it scanned,
// and the bulk cancel of its matches, for Spark, Flink and Ray alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using e2e::Fill;
using e2e::JobEngine;
using e2e::Service;
using e2e::Workspace;

// Five runs of fixed names, states and submission times, the newest last.
struct FixedRunSpec {
  // The time is passed to the service as written, with or without an offset.
  std::string id, name, state, submitted;
};
// "pending" and "Etl-daily" differ in case on purpose: the filter cases expect states to match in
// either case but name patterns to respect it. Four times have no offset; jr-c has one, which
// makes it the earliest by the clock, yet lists still show it between jr-d and jr-b.
const std::vector<FixedRunSpec> kRuns = {
    {"jr-a", "etl-daily", "Running", "2020-12-15 08:00:00"},
    {"jr-b", "etl-hourly", "Failed", "2020-12-15 09:00:00"},
    {"jr-c", "report", "Running", "2020-12-15T10:00:00+08:00"},
    {"jr-d", "etl-daily", "Succeeded", "2020-12-15 11:00:00"},
    {"jr-e", "Etl-daily", "pending", "2020-12-15 12:00:00"},
};

// A service and a workspace set up for one engine. It is a plain class rather than a fixture
// because several tests loop over the engines or zones and need a new pair for each pass.
class Stage {
 public:
  // The standard connection file must be written first, since the zone is appended to its text. An
  // empty zone leaves the setting out. The engine is kept by reference and has to outlive the
  // Stage.
  Stage(const JobEngine& engine, const std::string& zone = "") : engine_(engine) {
    ws.WriteStandardConnection(service.endpoint(), engine.name);
    if (!zone.empty()) {
      std::string toml = e2e::ReadFile(ws.conf() / "connection.properties");
      ws.WriteConnection(toml + "ServiceTimeZone = \"" + zone + "\"\n");
    }
  }
  void AddRuns() {
    for (const FixedRunSpec& run : kRuns) {
      service.Admin("POST", "/admin/run",
                    Fill(R"({"engine":"{E}","WorkspaceId":"ws-e2e","JobRunId":"{ID}","Name":"{N}",)"
                         R"("State":"{S}",)"
                         R"("SubmitTime":"{T}"})",
                         {{"E", e2e::EngineLabel(engine_)},
                          {"ID", run.id},
                          {"N", run.name},
                          {"S", run.state},
                          {"T", run.submitted}}));
    }
  }
  // Asks for 5, the number of runs AddRuns() creates, so the filter alone decides what is missing.
  // The JSON document goes to standard output, where Ids() can read it.
  e2e::RunResult List(std::vector<std::string> args) {
    std::vector<std::string> all = {"--list", "5", "--output", "json"};
    all.insert(all.end(), args.begin(), args.end());
    return ws.Submit(all);
  }
  // The ids of a list's document, in order.
  std::string Ids(const std::string& doc) const {
    // The engine with the empty name spells this key with a small j.
    std::string key = engine_.name.empty() ? "jobRunId" : "JobRunId";
    std::string ids;
    for (int i = 0;; ++i) {
      std::string id = e2e::JsonAt(doc, "/JobRuns/" + std::to_string(i) + "/" + key);
      if (id == "<none>") return ids;
      ids += (ids.empty() ? "" : ",") + id;
    }
  }
  int Requests(const std::string& action) const {
    int n = 0;
    for (const std::string& body : service.Bodies()) {
      // The closing quote is part of the search, so an action whose name merely begins the same
      // way is not counted.
      if (body.find(R"("Action":")" + action + "\"") != std::string::npos) ++n;
    }
    return n;
  }

  Service service;
  Workspace ws;

 private:
  const JobEngine& engine_;
};

struct FilterCase {
  // Also becomes the test's name suffix, so it must be unique and made of letters, digits or
  // underscores.
  std::string name;
  std::vector<std::string> args;
  std::string ids;  // the runs shown, newest first
};

const std::vector<FilterCase> kFilterCases = {
    {"State", {"--state", "running"}, "jr-c,jr-a"},
    {"States", {"--state", "FAILED,Pending"}, "jr-e,jr-b"},
    {"NameGlob", {"--name-matches", "etl-*"}, "jr-d,jr-b,jr-a"},
    {"NameOneChar", {"--name-matches", "?tl-daily"}, "jr-e,jr-d,jr-a"},
    {"NameWhole", {"--name-matches", "etl"}, ""},
    // jr-c carries its own offset: 02:00 UTC, before all the others.
    {"After", {"--submitted-after", "2020-12-15T09:00:00Z"}, "jr-e,jr-d"},
    {"Before", {"--submitted-before", "2020-12-15T17:30:00+08:00"}, "jr-c,jr-b,jr-a"},
    {"Window",
     {"--submitted-after", "2020-12-15T07:30:00Z", "--submitted-before", "2020-12-15T11:30:00Z"},
     "jr-d,jr-b,jr-a"},
    {"Together", {"--state", "running", "--name-matches", "etl*"}, "jr-a"},
    {"DurationBack", {"--submitted-before", "1h"}, "jr-e,jr-d,jr-c,jr-b,jr-a"},
    {"DurationAfter", {"--submitted-after", "1h"}, ""},
    {"DaysBack", {"--submitted-before", "2d"}, "jr-e,jr-d,jr-c,jr-b,jr-a"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class ListFilterE2E : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ListFilterE2E, ShowsTheMatchingRunsOfEveryEngine) {
  for (const JobEngine& engine : e2e::JobEngines()) {
    Stage stage(engine);
    stage.AddRuns();
    auto r = stage.List(GetParam().args);
    ASSERT_EQ(r.status, 0) << e2e::EngineLabel(engine) << r.out << r.err;
    EXPECT_EQ(stage.Ids(r.out), GetParam().ids) << e2e::EngineLabel(engine);
    // One more than the commas: "jr-d,jr-b,jr-a" gives 3. The empty string needs its own branch,
    // or it would count as 1.
    std::size_t matched = GetParam().ids.empty() ? 0 : 1 + std::ranges::count(GetParam().ids, ',');
    // Scanned counts the runs looked at, so it stays 5 however few match.
    EXPECT_EQ(e2e::JsonAt(r.out, "/Scanned"), "5");
    EXPECT_EQ(e2e::JsonAt(r.out, "/Matched"), std::to_string(matched));
    // The table goes to standard error beside a document; the scan line comes last.
    EXPECT_TRUE(r.err.ends_with("\nmatched " + std::to_string(matched) +
                                " of the 5 newest runs (the workspace has 5)\n"))
        << r.err;
    EXPECT_EQ(stage.Requests(engine.list), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Filters, ListFilterE2E, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return info.param.name; });

// Times without an offset are read in the zone the connection file names.
TEST(ListFilterZoneE2E, ZoneLessTimesAreReadInTheServiceZone) {
  const JobEngine& spark = e2e::JobEngines()[0];
  for (const auto& [zone, ids] :
       std::vector<std::pair<std::string, std::string>>{{"", "jr-e,jr-d,jr-b"},
                                                        {"UTC", "jr-e,jr-d,jr-b"},
                                                        {"+08:00", ""},
                                                        {"-01:00", "jr-d,jr-b,jr-a"}}) {
    Stage stage(spark, zone);
    stage.AddRuns();
    auto r = stage.List({"--submitted-after", "2020-12-15T08:30:00Z", "--submitted-before",
                         "2020-12-15T12:30:00Z"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(stage.Ids(r.out), ids) << zone;
  }
  // A zone folder is no zone: read as UTC, it would shift the window by hours. Refused before
  // anything is sent, a bulk cancel included.
  for (const std::string zone : {"Nowhere/Atlantis", "Asia", "Asia/../UTC"}) {
    Stage bad(spark, zone);
    bad.AddRuns();
    bad.service.Admin("POST", "/admin/requests/clear");
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{"--submitted-after", "1h"},
          {"--submitted-before", "1h", "--kill-matching", "--yes"}}) {
      auto r = bad.List(more);
      EXPECT_EQ(r.status, 1) << zone;
      EXPECT_EQ(r.out, "") << zone;
      EXPECT_EQ(r.err,
                "正在执行【LIST】操作...\n执行【LIST】失败，错误信息：unknown ServiceTimeZone \"" +
                    zone +
                    "\" (use UTC, an offset such as +08:00, or a zone name such as "
                    "Asia/Shanghai)\n")
          << zone;
    }
    EXPECT_EQ(bad.service.Requests().size(), 0u) << zone;
  }
}

// A date is its midnight in the service's zone: five hours west of UTC, that midnight comes
// after jr-c, which carries its own offset, and before the zone-less times of that day.
TEST(ListFilterZoneE2E, ADateIsItsMidnightInTheServiceZone) {
  const JobEngine& spark = e2e::JobEngines()[0];
  for (const auto& [zone, ids] : std::vector<std::pair<std::string, std::string>>{
           {"", "jr-e,jr-d,jr-c,jr-b,jr-a"}, {"-05:00", "jr-e,jr-d,jr-b,jr-a"}}) {
    Stage stage(spark, zone);
    stage.AddRuns();
    auto r = stage.List({"--submitted-after", "2020-12-15"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(stage.Ids(r.out), ids) << zone;
  }
}

// The text table keeps its shape; the scan line says when older runs were left out.
TEST(ListFilterScanE2E, SaysWhatWasScanned) {
  Stage stage(e2e::JobEngines()[0]);
  stage.AddRuns();
  auto r = stage.ws.Submit({"--list", "3", "--state", "running"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err,
            "matched 1 of the 3 newest runs (the workspace has 5); older runs were not "
            "looked at\n");
  EXPECT_NE(r.out.find("Total Application Num: 【5】, List : 【3】\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("jr-c"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("jr-e"), std::string::npos) << r.out;
  auto one = stage.ws.Submit({"--list", "1", "--state", "pending"});
  ASSERT_EQ(one.status, 0) << one.out << one.err;
  EXPECT_EQ(one.err,
            "matched 1 of the newest run (the workspace has 5); older runs were not looked at\n");
}

struct MistakeCase {
  std::string name;
  std::vector<std::string> args;
  std::string says;
};

const std::vector<MistakeCase> kMistakes = {
    {"KillWithoutFilter", {"--list", "--kill-matching"}, "--kill-matching needs a filter"},
    {"FilterOutsideList", {"--status", "jr-a", "--state", "running"}, "act on --list only"},
    {"YesAlone", {"--list", "--state", "running", "--yes"}, "--yes goes with --kill-matching"},
    {"UnknownState", {"--list", "--state", "runing"}, "unknown state \"runing\""},
    {"BadTime", {"--list", "--submitted-after", "yesterday"}, "invalid time \"yesterday\""},
    {"SaveOutsideLogs", {"--list", "--save", "x.log"}, "--save goes with --logs"},
    {"ExpectAlone",
     {"--list", "--state", "running", "--expect", "1"},
     "参数错误：--expect goes with --kill-matching\n"},
    {"ExpectNoCount",
     {"--list", "--state", "running", "--kill-matching", "--expect", "2x"},
     "参数错误：--expect takes a whole number of runs, 0 or more, not \"2x\"\n"},
    {"ExpectNegative",
     {"--list", "--state", "running", "--kill-matching", "--yes", "--expect", "-1"},
     "参数错误：--expect takes a whole number of runs, 0 or more, not \"-1\"\n"},
};

void PrintTo(const MistakeCase& c, std::ostream* os) { *os << c.name; }

class ListMistakeE2E : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(ListMistakeE2E, RefusedBeforeAnyRequest) {
  Stage stage(e2e::JobEngines()[0]);
  auto r = stage.ws.Submit(GetParam().args);
  EXPECT_EQ(r.status, 1);
  // Both streams are searched together, so the test does not fix which of them carries the
  // message.
  EXPECT_NE((r.out + r.err).find(GetParam().says), std::string::npos) << r.out << r.err;
  EXPECT_EQ(stage.service.Bodies().size(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Mistakes, ListMistakeE2E, ::testing::ValuesIn(kMistakes),
                         [](const auto& info) { return info.param.name; });

// The preview sends no cancel; --yes sends one per matching live run, and says how each went.
TEST(KillMatchingE2E, PreviewsThenCancelsEachLiveMatch) {
  for (const JobEngine& engine : e2e::JobEngines()) {
    Stage stage(engine);
    stage.AddRuns();
    auto preview = stage.ws.Submit({"--list", "5", "--submitted-before", "1h", "--kill-matching"});
    ASSERT_EQ(preview.status, 0) << preview.out << preview.err;
    EXPECT_NE(preview.out.find("nothing cancelled: add --yes --expect 3 to cancel these 3 runs\n"),
              std::string::npos)
        << preview.out;
    EXPECT_EQ(stage.Requests(engine.cancel), 0);

    auto done = stage.ws.Submit({"--list", "5", "--submitted-before", "1h", "--kill-matching",
                                 "--yes", "--output", "json"});
    ASSERT_EQ(done.status, 0) << done.out << done.err;
    EXPECT_EQ(stage.Requests(engine.cancel), 3);
    EXPECT_EQ(e2e::JsonAt(done.out, "/0/Outcome"), "Cancelled");
    EXPECT_EQ(e2e::JsonAt(done.out, "/1"),
              R"x({"JobRunId":"jr-d","Outcome":"Ended","Message":"not sent: the run has )x"
              R"x(already ended (Succeeded)"})x");
    EXPECT_EQ(e2e::JsonAt(done.out, "/4/JobRunId"), "jr-a");
    EXPECT_EQ(e2e::JsonAt(done.out, "/5"), "<none>");
    EXPECT_NE(done.err.find("Kill JobRunId: 【jr-c】 Success"), std::string::npos) << done.err;
  }
}

// A filter the bulk cancel did not read would widen it: such a line is refused before the
// list is asked for, with the usage text after it as for any refused command line.
TEST(KillMatchingE2E, RefusedWhenAnArgumentGoesUnread) {
  const std::string kUnread = "--kill-matching acts only on a command line it reads whole: ";
  const std::pair<std::vector<std::string>, std::string> kLines[] = {
      {{"--name-match", "stream-*"}, "unknown option --name-match (did you mean --name-matches?)"},
      {{"--verbose", "--name-matches", "stream-*"}, kUnread + "unknown argument --verbose"},
      {{"job.py", "--name-matches", "stream-*"}, kUnread + "unknown argument job.py"},
      {{"--name-matches"}, kUnread + "--name-matches without its value"},
  };
  const JobEngine& spark = e2e::JobEngines()[0];
  Stage stage(spark);
  stage.AddRuns();
  for (const auto& [more, error] : kLines) {
    std::vector<std::string> args = {"--list",          "100",  "--state", "running",
                                     "--kill-matching", "--yes"};
    args.insert(args.end(), more.begin(), more.end());
    SCOPED_TRACE(error);
    auto r = stage.ws.Submit(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "参数错误：" + error + "\n" + e2e::EngineHelp("spark") + "\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(stage.service.Bodies().size(), 0U);
}

TEST(KillMatchingE2E, ARefusedCancelFailsTheRunAfterTheOthers) {
  const JobEngine& flink = e2e::JobEngines()[1];
  Stage stage(flink);
  stage.AddRuns();
  stage.service.Fault(flink.cancel, R"("mode":"code","code":403,"message":"not yours","count":1)");
  auto r = stage.ws.Submit({"--list", "5", "--state", "running", "--kill-matching", "--yes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Kill JobRunId: 【jr-c】 Failed, Reason:【not yours】"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Kill JobRunId: 【jr-a】 Success"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 of 2 cancels was refused"), std::string::npos) << r.out;
  EXPECT_EQ(stage.Requests(flink.cancel), 2);
}

// The preview's last line counts the runs still live in words that read, and names the
// command that cancels exactly those.
TEST(KillMatchingE2E, ThePreviewNamesItsCount) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> kCases = {
      {{"--name-matches", "report"},
       "nothing cancelled: add --yes --expect 1 to cancel this 1 run\n"},
      {{"--state", "running"}, "nothing cancelled: add --yes --expect 2 to cancel these 2 runs\n"},
      {{"--state", "failed,succeeded"},
       "nothing cancelled: none of the matching runs is still live\n"},
  };
  Stage stage(e2e::JobEngines()[2]);
  stage.AddRuns();
  for (const auto& [filter, last] : kCases) {
    std::vector<std::string> args = {"--list", "5", "--kill-matching"};
    args.insert(args.end(), filter.begin(), filter.end());
    auto r = stage.ws.Submit(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with(last)) << r.out;
  }
  EXPECT_EQ(stage.Requests(e2e::JobEngines()[2].cancel), 0);
}

// --expect binds the cancel to the count the preview showed: a run that appeared since makes
// it cancel nothing and show what matches now; the count that holds cancels.
TEST(KillMatchingE2E, ExpectBindsTheCancelToThePreviewsCount) {
  for (const JobEngine& engine : e2e::JobEngines()) {
    SCOPED_TRACE(e2e::EngineLabel(engine));
    Stage stage(engine);
    stage.AddRuns();
    const std::vector<std::string> preview = {"--list", "5", "--name-matches", "report",
                                              "--kill-matching"};
    auto seen = stage.ws.Submit(preview);
    ASSERT_EQ(seen.status, 0) << seen.out << seen.err;
    EXPECT_TRUE(seen.out.ends_with("add --yes --expect 1 to cancel this 1 run\n")) << seen.out;
    stage.service.Admin(
        "POST", "/admin/run",
        Fill(R"({"engine":"{E}","WorkspaceId":"ws-e2e","JobRunId":"jr-late","Name":"report"})",
             {{"E", e2e::EngineLabel(engine)}}));

    auto late = preview;
    late.insert(late.end(), {"--yes", "--expect", "1"});
    auto refused = stage.ws.Submit(late);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("jr-late"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("jr-c"), std::string::npos) << refused.out;
    EXPECT_TRUE(refused.out.ends_with(
        "执行【LIST】失败，错误信息：nothing cancelled: --expect 1, but 2 matching runs are still "
        "live\n"))
        << refused.out;
    EXPECT_EQ(stage.Requests(engine.cancel), 0);

    auto bound = preview;
    bound.insert(bound.end(), {"--yes", "--expect", "2", "--output", "json"});
    auto done = stage.ws.Submit(bound);
    EXPECT_EQ(done.status, 0) << done.out << done.err;
    EXPECT_EQ(e2e::JsonAt(done.out, "/0/JobRunId"), "jr-late");
    EXPECT_EQ(e2e::JsonAt(done.out, "/1/JobRunId"), "jr-c");
    EXPECT_EQ(e2e::JsonAt(done.out, "/1/Outcome"), "Cancelled");
    EXPECT_EQ(stage.Requests(engine.cancel), 2);
  }
}

// An id the service lists goes into a cancel whole and alone, or not at all: a row whose id
// holds another run's id after a comma never cancels that run.
TEST(KillMatchingE2E, AListedIdIsOneIdOrNotSent) {
  for (const JobEngine& engine : e2e::JobEngines()) {
    SCOPED_TRACE(e2e::EngineLabel(engine));
    Stage stage(engine);
    for (const auto& [id, name] :
         std::vector<std::pair<std::string, std::string>>{{"jr-victim", "keep"},
                                                          {"jr-ok", "mass"},
                                                          {"jr-m1,jr-victim", "mass"},
                                                          {"jr-m2 jr-victim", "mass"},
                                                          {"jr-m3\\tjr-victim", "mass"}}) {
      stage.service.Admin(
          "POST", "/admin/run",
          Fill(R"({"engine":"{E}","WorkspaceId":"ws-e2e","JobRunId":"{ID}","Name":"{N}"})",
               {{"E", e2e::EngineLabel(engine)}, {"ID", id}, {"N", name}}));
    }
    auto r = stage.ws.Submit({"--list", "5", "--name-matches", "mass", "--kill-matching", "--yes"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string kNotSent = "not sent: the service named an id no request can carry\n";
    for (const std::string shown : {"jr-m1,jr-victim", "jr-m2 jr-victim", "jr-m3\\x09jr-victim"}) {
      EXPECT_NE(r.out.find("Kill JobRunId: 【" + shown + "】 " + kNotSent), std::string::npos)
          << r.out;
    }
    EXPECT_NE(r.out.find("Kill JobRunId: 【jr-ok】 Success\n"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("3 of 4 cancels were refused\n")) << r.out;
    std::vector<std::string> cancels;
    for (const std::string& body : stage.service.Bodies()) {
      if (body.find(R"("Action":")" + engine.cancel + "\"") != std::string::npos) {
        cancels.push_back(e2e::JsonAt(body, "/JobRunIds"));
      }
    }
    const std::string type = e2e::EngineLabel(engine);
    EXPECT_EQ(cancels,
              std::vector<std::string>{R"([{"JobRunId":"jr-ok","JobType":")" + type + R"("}])"});
    auto victim = stage.ws.Submit({"--status", "jr-victim"});
    EXPECT_NE(victim.out.find("Status: 【Running】"), std::string::npos) << victim.out;
  }
}

}  // namespace
