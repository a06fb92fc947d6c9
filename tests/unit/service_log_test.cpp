#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "../../service/log_generator.h"

namespace service {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(ServiceLog, SliceArithmetic) {
  struct Case {
    std::int64_t page, size, from, total;
    std::int64_t position, count;
  } cases[] = {
      {4, 10000, 9800, 50000, 49800, 200},  // default tail of a 50000-line log
      {4, 10000, 4923, 45123, 44923, 200},  // tail of 200 in a 45123-line log
      {0, 1, 0, 50000, 0, 1},               // the meta fetch
      {0, 1, 0, 0, 0, 0},                   // empty log
      {5, 10000, 0, 50000, 50000, 0},       // following just past the end
      {0, 10000, 0, 5000, 0, 5000},         // whole short log
      {1, 10000, 500, 10700, 10500, 200},   // within a later page
      {-1, 10000, 0, 5000, 0, 0},           // tail longer than the log: start clamps to 0
      {-1, 10000, 5000, 5000, 0, 0},
      {0, 10, -5, 100, 0, 10},  // negative from
      {0, 10, 15, 100, 15, 0},  // from beyond its page
      {0, 0, 0, 100, 0, 0},     // no size
      {0, -10, 0, 100, 0, 0},
      {2, 10, 0, -4, 20, 0},             // nonsense total
      {kMax, kMax, kMax, 100, kMax, 0},  // saturates instead of overflowing
      {kMin, 10000, kMin, 100, 0, 0},
      {0, kMax, 0, kMax, 0, kMaxAnswerLines},  // answers stay bounded
  };
  for (const auto& c : cases) {
    LogSlice slice = SliceFor(c.page, c.size, c.from, c.total);
    EXPECT_EQ(slice.position, c.position)
        << "page " << c.page << " size " << c.size << " from " << c.from << " total " << c.total;
    EXPECT_EQ(slice.count, c.count)
        << "page " << c.page << " size " << c.size << " from " << c.from << " total " << c.total;
  }
}

TEST(ServiceLog, TextIsDeterministicWithoutTrailingNewline) {
  EXPECT_EQ(LogText("jr-1", LogSlice{.position = 9, .count = 3}, "driver"),
            "INFO driver jr-1 line 000009\nINFO driver jr-1 line 000010\n"
            "INFO driver jr-1 line 000011");
  EXPECT_EQ(LogText("jr-1", LogSlice{.position = 5, .count = 0}, "driver"), "");
  EXPECT_EQ(LogLine("jr-1", 1234567, "driver"), "INFO driver jr-1 line 1234567");
}

}  // namespace
}  // namespace service
