// The script options' own rules: durations, the final states and the pauses between polls.
#include "cli/script_options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/events.h"
#include "cli/scan.h"
#include "cli/wait.h"
#include "datas/common.h"
#include "platform/json_document.h"
#include "platform/record.h"

namespace {

using std::chrono::milliseconds;

TEST(ScriptOptions, Durations) {
  struct Case {
    std::string text;
    std::int64_t ms;  // 0: refused
  };
  const Case kCases[] = {
      {"90s", 90'000},
      {"30m", 1'800'000},
      {"1h30m", 5'400'000},
      {"500ms", 500},
      {"2", 2000},
      {"1h2m3s4ms", 3'723'004},
      {"", 0},
      {"0", 0},
      {"0s", 0},
      {"-1s", 0},
      {"1.5s", 0},
      {"5x", 0},
      {"s", 0},
      {"1h30", 0},
      {"30m1h", 0},
      {"1s1s", 0},
      {" 1s", 0},
      {"9999999999999999999", 0},
      {"8785h", 0},
      {"8784h", 8784LL * 3'600'000},
  };
  for (const Case& c : kCases) {
    auto parsed = cli::ParseDuration(c.text);
    if (c.ms == 0) {
      EXPECT_FALSE(parsed) << c.text;
    } else {
      ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().Message();
      EXPECT_EQ(parsed->count(), c.ms) << c.text;
    }
  }
  EXPECT_EQ(cli::ParseDuration("5x").error().Message(),
            "invalid duration \"5x\": unknown unit (use for instance 90s, 30m, 1h30m or 500ms)");
}

TEST(ScriptOptions, Apply) {
  cli::ScriptOptions options;
  EXPECT_TRUE(cli::ApplyScriptOption(options, "--wait", ""));
  EXPECT_TRUE(cli::ApplyScriptOption(options, "--timeout", "1m"));
  EXPECT_TRUE(cli::ApplyScriptOption(options, "--poll-interval", "100ms"));
  EXPECT_TRUE(cli::ApplyScriptOption(options, "--output", "json"));
  EXPECT_TRUE(options.wait);
  EXPECT_EQ(options.timeout, milliseconds(60'000));
  EXPECT_EQ(options.poll_interval, milliseconds(100));
  EXPECT_EQ(options.output, cli::OutputFormat::kJson);
  EXPECT_FALSE(cli::ApplyScriptOption(options, "--poll-interval", "99ms"));
  EXPECT_FALSE(cli::ApplyScriptOption(options, "--output", "JSON"));
  EXPECT_EQ(options.output, cli::OutputFormat::kJson);
  EXPECT_TRUE(cli::ApplyScriptOption(options, "--output", "jsonl"));
  EXPECT_EQ(options.output, cli::OutputFormat::kJsonLines);
  EXPECT_FALSE(options.dry_run || options.cancel_on_exit);
  EXPECT_TRUE(cli::ApplyScriptOption(options, "--dry-run", ""));
  EXPECT_TRUE(cli::ApplyScriptOption(options, "--cancel-on-exit", ""));
  EXPECT_TRUE(options.dry_run && options.cancel_on_exit);
  EXPECT_FALSE(cli::ApplyScriptOption(options, "--name", "x"));
}

TEST(ScriptOptions, EventTimesAreRfc3339InUtc) {
  using std::chrono::system_clock;
  EXPECT_EQ(cli::events::Rfc3339(system_clock::time_point(milliseconds(1'440'938'160'042))),
            "2015-08-30T12:36:00.042Z");
  EXPECT_EQ(cli::events::Rfc3339(system_clock::time_point(milliseconds(0))),
            "1970-01-01T00:00:00.000Z");
}

TEST(ScriptOptions, FinalStates) {
  struct Case {
    std::string state;
    std::optional<int> status;
  };
  const Case kCases[] = {
      {"Succeeded", 0},   {"SUCCEEDED", 0}, {"success", 0},
      {"Finished", 0},    {"Completed", 0}, {"Failed", 2},
      {"error", 2},       {"Cancelled", 3}, {"CANCELED", 3},
      {"Killed", 3},      {"Stopped", 3},   {"suspended", 3},
      {"Running", {}},    {"", {}},         {"Weird", {}},
      {"Succeeded ", {}}, {"Fail", {}},     {"SucceededOrFailed", {}},
  };
  for (const Case& c : kCases) EXPECT_EQ(cli::ExitStatusOfState(c.state), c.status) << c.state;
}

// Pauses start at the interval asked for, grow by half each time up to 30 s, and stay within
// a tenth of that; a ten-minute run then costs a few dozen polls.
TEST(ScriptOptions, PollPauses) {
  cli::PollPacer pacer(milliseconds(2000));
  double expected = 2000;
  milliseconds elapsed{0};
  int polls = 1;  // the first poll comes at once
  for (int i = 0; elapsed < std::chrono::minutes(10); ++i) {
    milliseconds pause = pacer.Next();
    EXPECT_GE(pause.count(), expected * 0.9 - 1) << i;
    EXPECT_LE(pause.count(), std::min(expected * 1.1, 30'000.0) + 1) << i;
    expected = std::min(expected * 1.5, 30'000.0);
    elapsed += pause;
    ++polls;
  }
  EXPECT_LE(polls, 30);
  EXPECT_GE(polls, 20);

  cli::PollPacer fast(milliseconds(100));
  EXPECT_GE(fast.Next(), cli::kMinPollInterval);

  // A first pause longer than the usual longest is kept as asked, and so are the next ones.
  cli::PollPacer slow(milliseconds(45'000));
  EXPECT_EQ(slow.Next(), milliseconds(45'000));
  for (int i = 0; i < 5; ++i) {
    milliseconds pause = slow.Next();
    EXPECT_GE(pause.count(), 45'000 * 0.9 - 1);
    EXPECT_LE(pause.count(), 45'000);
  }
}

// The whole arguments a script may write, and what the scanner makes of each: script options
// only when typed whole, a typing slip of one refused, any other unknown word what it was.
TEST(ScriptOptions, WholeArgumentsAndNearMisses) {
  struct Case {
    std::vector<std::string> args;
    bool wait;
    cli::OutputFormat output;
    std::string error;  // empty: the scan goes through
  };
  const cli::OutputFormat kText = cli::OutputFormat::kText, kJson = cli::OutputFormat::kJson;
  const Case kCases[] = {
      {{"--wait", "--output=json"}, true, kJson, ""},
      {{"--timeout=5s", "--output", "json"}, false, kJson, ""},
      {{"x--wait=1", "-Dfoo--output=json"}, false, kText, "Unknown option: --wait"},
      {{"--name", "--output", "--wait"}, true, kText, ""},
      {{"--wiat"}, false, kText, "unknown option --wiat (did you mean --wait?)"},
      {{"--timout", "5s"}, false, kText, "unknown option --timout (did you mean --timeout?)"},
      {{"--outptu=json"}, false, kText, "unknown option --outptu (did you mean --output?)"},
      {{"--poll-intervall", "1s"},
       false,
       kText,
       "unknown option --poll-intervall (did you mean --poll-interval?)"},
      {{"wait"}, false, kText, "Unknown option: wait"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.front());
    cli::ScriptOptions options;
    auto scanned = cli::ScanArgs(
        c.args, {}, cli::WithScriptOptions(options, [](auto, auto) { return platform::Status{}; }));
    EXPECT_EQ(scanned ? "" : scanned.error().Message(), c.error);
    EXPECT_EQ(options.wait, c.wait);
    EXPECT_EQ(options.output, c.output);
  }
}

// Two edits away is a typing slip, three is another word; a swap of neighbours is one edit.
TEST(ScriptOptions, NearMissesStopAtTwoEdits) {
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {"--poll-intrval", "--poll-interval"},  // one deletion
      {"--pol-intrval", "--poll-interval"},   // two
      {"--pol-intrvl", ""},                   // three
      {"--poll-itnerva", "--poll-interval"},  // a swap and a deletion
      {"--poll-itnerv", ""},                  // a swap and two deletions
      {"--poll-interval-x", "--poll-interval"},
      {"--poll-interval-xy", ""},
      {"--poll-interval", ""},  // the option itself is no slip
  };
  for (const auto& [typed, meant] : kCases) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(cli::NearOption(typed, datas::EngineId::kSpark).value_or(""), meant);
  }
}

// The document as a script reads it: the record, then the members that close it.
std::string endedDocument(const platform::JsonDocument& document, std::string_view run_id,
                          const cli::RunEnd& end) {
  std::string out;
  EXPECT_TRUE(document.WriteTo(
      [&](std::string_view piece) {
        out += piece;
        return true;
      },
      cli::EndingMembers(document, run_id, end)));
  return out;
}

TEST(ScriptOptions, EndingIsAddedToTheDocument) {
  cli::RunEnd end{124, "timed-out", "the time limit of 1s ran out"};
  auto record = platform::JsonDocument::Of(datas::AnswerHead{0, "ok", "rq-1"});
  std::string head = platform::ToJson(datas::AnswerHead{0, "ok", "rq-1"});
  head.pop_back();  // its closing brace
  EXPECT_EQ(endedDocument(record, "jr-1", end),
            head +
                R"(,"Ending":{"ExitStatus":124,)"
                R"("Reason":"timed-out","Message":"the time limit of 1s ran out"}})" +
                "\n");
  cli::RunEnd failed{2, "failed", "a\nb \"q\""};
  EXPECT_EQ(endedDocument(platform::JsonDocument{}, "jr-2", failed),
            R"({"JobRunId":"jr-2","Ending":{"ExitStatus":2,"Reason":"failed",)"
            R"("Message":"a\\x0ab \"q\""}})"
            "\n");
}

}  // namespace
