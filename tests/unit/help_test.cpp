#include <gtest/gtest.h>

#include "app/engines.h"
#include "test_support.h"

namespace {

TEST(HelpText, UsageTextIsByteExact) {
  std::string expected = test_support::ReadTestData("usage.txt");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(app::UsageText(), expected);
}

TEST(HelpText, BlockLengths) {
  EXPECT_EQ(app::EngineFor("flink").help().size(), 1384u);
  EXPECT_EQ(app::EngineFor("velk").help().size(), 268u);
}

TEST(HelpText, EveryBlockEndsWithNewlineAndAppearsInUsage) {
  std::string usage = app::UsageText();
  for (const app::Engine& engine : app::Engines()) {
    std::string_view help = engine.help();
    ASSERT_FALSE(help.empty()) << engine.name;
    EXPECT_EQ(help.back(), '\n') << engine.name;
    EXPECT_NE(usage.find(std::string("Options:\n") + std::string(help) + "\n"), std::string::npos)
        << engine.name;
  }
}

}  // namespace
