/*
 * Compares the whole usage text with the stored usage.txt byte for byte, and checks that each
 * engine's help block stands in it. Changing a help text therefore means changing usage.txt too,
 * and for two blocks the length expected here.
 */
#include "spark/help.h"

#include <gtest/gtest.h>

#include "app/engines.h"
#include "flink/flink_client.h"
#include "juicefs-sync/client.h"
#include "juicefs/client.h"
#include "ray/ray_client.h"
#include "test_support.h"

namespace {

TEST(HelpText, UsageTextIsByteExact) {
  std::string expected = test_support::ReadTestData("usage.txt");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(app::UsageText(), expected);
}

TEST(HelpText, BlockLengths) {
  EXPECT_EQ(flink::FlinkHelp().size(), 1384u);
  EXPECT_EQ(juicefs::VelkHelp().size(), 268u);
}

TEST(HelpText, EveryBlockEndsWithNewlineAndAppearsInUsage) {
  std::string usage = app::UsageText();
  for (auto help : {spark::SparkHelp(), flink::FlinkHelp(), ray::RayHelp(), juicefs::VelkHelp(),
                    juicefs_sync::SyncHelp()}) {
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help.back(), '\n');
    // The block already ends with a newline, so the added one requires a blank line after it.
    EXPECT_NE(usage.find(std::string("Options:\n") + std::string(help) + "\n"), std::string::npos);
  }
}

}  // namespace
