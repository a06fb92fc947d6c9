// The volume engine's command line: which volume to create, delete or how many to list,
// scanned by the shared scanner and applied through a table of options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datas/options.h"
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
  // Its no-value options and every other fact of the engine's row are kept by this id.
  static constexpr datas::EngineId kEngine = datas::EngineId::kVelk;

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
