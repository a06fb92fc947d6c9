/*
 * Runs CompareVersions on a table of pairs in both orders, so an expected result must also hold
 * negated when the arguments are swapped.
 */
#include <gtest/gtest.h>

#include "../../service/versions.h"

namespace service {
namespace {

TEST(ServiceVersions, Ordering) {
  struct Case {
    const char* a;
    const char* b;
    // Exactly -1, 0 or 1, not just a sign.
    int expected;
  } cases[] = {
      {"1.2.0", "1.2.0", 0}, {"1.9.3", "1.10.0", -1},
      {"1.2", "v1.2.0", 0},  {"2.0.0", "1.99.99", 1},
      {"", "1.2.0", -1},     {"1.2.0-beta", "1.2.0", 1},
      {"1.02", "1.2", 0},    {"99999999999999999999.0", "1.0", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace service
