#include <gtest/gtest.h>

#include "app/engine_table.h"
#include "app/long_help.h"
#include "datas/options.h"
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

// The long help is the version line, the usage text as it is, then every option the usage
// text leaves out, and it ends on the pointer to the manual.
TEST(HelpText, LongHelpNamesEveryOptionRow) {
  const std::string help = app::LongHelp("1.2.3");
  const std::string head = "cumulane-submit 1.2.3\n";
  ASSERT_TRUE(help.starts_with(head + app::UsageText())) << help.substr(0, 200);
  EXPECT_TRUE(
      help.ends_with("\nEvery option, setting, output format and exit status: man "
                     "cumulane-submit\n"));
  for (const datas::OptionSpec& option : datas::Options()) {
    if (option.engines == datas::kNoEngine) continue;  // known, so skipped, but acted on by none
    const std::string line = "\n" + std::string(option.name);
    EXPECT_TRUE(help.find(line + "\n") != std::string::npos ||
                help.find(line + " ") != std::string::npos)
        << option.name;
  }
  // The options for scripts are listed once, in their own group, whatever the engines take.
  const std::size_t group = help.find("\nOptions for scripts (every engine):\n");
  ASSERT_NE(group, std::string::npos);
  EXPECT_EQ(help.find("\n--wait\n"), help.find("\n--wait\n", group));
}

}  // namespace
