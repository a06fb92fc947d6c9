#include "spark/help.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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
  EXPECT_EQ(spark::UsageText(), expected);
}

TEST(HelpText, BlockLengths) {
  EXPECT_EQ(spark::FlinkHelp().size(), 1384u);
  EXPECT_EQ(spark::VelkHelp().size(), 268u);
}

TEST(HelpText, EveryBlockEndsWithNewlineAndAppearsInUsage) {
  std::string usage = spark::UsageText();
  for (auto help : {spark::SparkHelp(), spark::FlinkHelp(), spark::RayHelp(), spark::VelkHelp(),
                    spark::SyncHelp()}) {
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help.back(), '\n');
    EXPECT_NE(usage.find(std::string("Options:\n") + std::string(help) + "\n"), std::string::npos);
  }
}

}  // namespace
