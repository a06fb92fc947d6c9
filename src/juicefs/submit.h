// The volume engine's command line: which volume to create, delete or how many to list,
// scanned by the shared scanner and applied through a table of options.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace juicefs {

// The attributes of a volume to create.
struct JuiceFsSubmitData {
  std::string Name;
  std::string Token;  // a secret: never logged or shown
  std::string PathPattern;
  std::string StorageSize;
};

struct JuiceFsSubmit {
  // Options that take no value for the volume engine.
  static constexpr std::array<std::string_view, 2> noValueOpts{"--list", "--detail-workspace"};

  std::string Action{"SUBMIT"};
  std::string TargetJrId;
  std::int64_t MaxResults = 0;
  juicefs::JuiceFsSubmitData JuiceFsSubmitData;

  platform::Status Handle(std::string_view option, std::string_view value);
  // Checks a creation; deletion and listing pass.
  platform::Status Valid() const;
};

// The option names this engine acts on, from the table its scanner applies.
std::vector<std::string_view> OptionNames();

}  // namespace juicefs
