// For a fuzz target: the log turned off once, so that millions of inputs write no records.
#pragma once

#include "logging/log.h"

namespace test_support {

inline void QuietLog() {
  static const bool quiet = [] {
    logging::SetLevel(logging::kFatal + 1);
    return true;
  }();
  (void)quiet;
}

}  // namespace test_support
