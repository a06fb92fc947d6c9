// The Spark engine's option help text, as its GetHelp and the usage text show it.
#pragma once

#include <string_view>

namespace spark {

std::string_view SparkHelp();

}  // namespace spark
