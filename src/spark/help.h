// The option help texts of all five engines, as the usage text and the engines' GetHelp
// show them. Kept together so the usage text is assembled from exactly these blocks.
#pragma once

#include <string>
#include <string_view>

namespace spark {

std::string_view SparkHelp();
std::string_view FlinkHelp();
std::string_view RayHelp();
std::string_view VelkHelp();
std::string_view SyncHelp();

// The whole usage text: the hint line, then each engine's block.
std::string UsageText();

}  // namespace spark
