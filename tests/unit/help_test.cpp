#include "spark/help.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/engines.h"
#include "flink/flink_client.h"
#include "juicefs-sync/client.h"
#include "juicefs/client.h"
#include "ray/ray_client.h"

namespace {

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(CUMULANE_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

TEST(HelpText, UsageTextIsByteExact) {
  std::string expected = ReadFixture("usage.txt");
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
    EXPECT_NE(usage.find(std::string("Options:\n") + std::string(help) + "\n"), std::string::npos);
  }
}

}  // namespace
