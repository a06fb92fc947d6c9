// The unit tests' main: the log facility stays silent unless a test sets up a log of its
// own, so test output shows only what the tests report.
#include <gtest/gtest.h>

#include "logging/log.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  logging::SetLevel(logging::kFatal + 1);
  return RUN_ALL_TESTS();
}
