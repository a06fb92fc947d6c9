#include "cli/events.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/json_document.h"
#include "platform/record.h"
#include "test_support.h"

namespace {

struct EventsRun {
  std::string JobRunId;
  std::string Name;
  std::vector<std::string> Conf;
  std::string Token;

  static constexpr auto Fields() {
    return platform::Table<EventsRun>(platform::Field("JobRunId", &EventsRun::JobRunId),
                                      platform::Field("Name", &EventsRun::Name),
                                      platform::Field("Conf", &EventsRun::Conf),
                                      platform::Field("Token", &EventsRun::Token));
  }
};

std::string eventsWithoutTime(const std::string& text) {
  return std::regex_replace(text, std::regex(R"("time":"[^"]*")"), R"("time":"T")");
}

// The ended line: a record far longer than a piece comes out whole, escaped and masked as the
// document is, inside the one line; no record, or one already written, is {}.
TEST(Events, EndedWritesTheRecordInsideItsLine) {
  const std::string long_name = std::string(300'000, '<') + "\xc3\xa9\"\n";
  struct Case {
    std::string label;
    platform::JsonDocument record;
    std::string record_text;
  };
  const std::vector<Case> kCases = {
      {"long, with secrets",
       platform::JsonDocument::Of(
           EventsRun{"jr-1", long_name, {"spark.db.password=hunter2", "spark.x=1"}, "t0k3n"}),
       R"({"JobRunId":"jr-1","Name":)" + platform::JsonQuote(long_name) +
           R"(,"Conf":["spark.db.password=******","spark.x=1"],"Token":"******"})"},
      {"none", platform::JsonDocument(), "{}"},
      {"written", platform::JsonDocument::Written(), "{}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    test_support::CapturedConsole console;
    cli::events::Saw("Succeeded", "pi");
    ASSERT_TRUE(cli::events::Ended(
        {.run_id = "jr-1", .exit_status = 0, .reason = "succeeded", .message = "done"}, c.record));
    const std::string expected =
        R"({"event":"ended","id":"jr-1","state":"Succeeded","name":"pi","exit":0,)"
        R"("reason":"succeeded","message":"done","time":"T","record":)" +
        c.record_text + "}\n";
    EXPECT_TRUE(eventsWithoutTime(console.out) == expected) << c.label;
    EXPECT_EQ(console.out.find("hunter2"), std::string::npos);
  }
}

// One log event a line, each line escaped on its own however long; no text, no event.
TEST(Events, LogLinesOneEventALine) {
  const std::string long_line =
      std::string(200'000, 'x') + "\xe2\x82\xac" + std::string(70'000, '"');
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> kCases = {
      {"a\n\"b\"\n\nlast", {"a", "\"b\"", "", "last"}},
      {"one\n", {"one"}},
      {"", {}},
      {long_line + "\n" + long_line, {long_line, long_line}},
  };
  for (const Case& c : kCases) {
    test_support::CapturedConsole console;
    (void)cli::events::Named("submitted", "jr-log");
    console.out.clear();
    ASSERT_TRUE(cli::events::LogLines(c.text));
    std::string expected;
    for (const std::string& line : c.lines) {
      expected += R"({"event":"log","id":"jr-log","line":)" + platform::JsonQuote(line) + "}\n";
    }
    EXPECT_TRUE(console.out == expected) << c.text.substr(0, 40);
  }
}

}  // namespace
