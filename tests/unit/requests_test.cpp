// The cancel requests: a typed target split at its commas, an id the service named kept whole,
// and which named ids can be sent at all.
#include "cli/requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record.h"

namespace {

TEST(CancelRequests, TypedTargetsSplitNamedIdsStayWhole) {
  struct Case {
    std::string text;
    std::string typed;  // the ids of the request a person's target makes
    std::string named;  // the ids of the request a service's id makes
  };
  const std::vector<Case> kCases = {
      {"jr-a", R"([{"JobRunId":"jr-a","JobType":"ray"}])",
       R"([{"JobRunId":"jr-a","JobType":"ray"}])"},
      {"jr-m1,jr-victim",
       R"([{"JobRunId":"jr-m1","JobType":"ray"},{"JobRunId":"jr-victim","JobType":"ray"}])",
       R"([{"JobRunId":"jr-m1,jr-victim","JobType":"ray"}])"},
      {"a,,b",
       R"([{"JobRunId":"a","JobType":"ray"},{"JobType":"ray"},{"JobRunId":"b","JobType":"ray"}])",
       R"([{"JobRunId":"a,,b","JobType":"ray"}])"},
  };
  for (const Case& c : kCases) {
    const std::string head = R"({"WorkspaceId":"ws","JobRunIds":)";
    EXPECT_EQ(platform::ToJson(cli::CancelRequest("ws", c.text, "ray")), head + c.typed + "}")
        << c.text;
    EXPECT_EQ(platform::ToJson(cli::CancelRequestOfRun("ws", c.text, "ray")), head + c.named + "}")
        << c.text;
  }
}

TEST(CancelRequests, OnlyIdsWithoutCommasBlanksAndControlsAreCarried) {
  struct Case {
    std::string id;
    bool carried;
  };
  const std::vector<Case> kCases = {
      {"jr-0a1b2c3d", true},
      {"作业-1", true},       // other scripts are letters like any
      {"jr-a\u00a0b", true},  // a no-break space is text, not a separator
      {"jr-m1,jr-victim", false},
      {"jr-a jr-b", false},
      {"jr-a\tjr-b", false},
      {"jr-a\n", false},
      {std::string("jr-a\0b", 6), false},
      {"jr-a\x7f", false},
      {"jr-a\u0085", false},    // C1 next line
      {"jr-a\u009b2J", false},  // C1 control sequence introducer
  };
  for (const Case& c : kCases) EXPECT_EQ(cli::CarriableRunId(c.id), c.carried) << c.id;
}

}  // namespace
