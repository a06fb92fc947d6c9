// The sync engine's command line: the volume and object-storage location a sync job copies
// between, its direction and workers, or how many recent jobs to list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datas/options.h"
#include "datas/sync_jobs.h"
#include "platform/error.h"

namespace juicefs_sync {

struct SyncJobSubmit {
  // Its no-value options and every other fact of the engine's row are kept by this id.
  static constexpr datas::EngineId kEngine = datas::EngineId::kSync;

  std::string Action{"SUBMIT"};
  std::int64_t MaxResults = 0;
  datas::CreateJuiceFsSyncJobRequest CreateJuiceFsSyncJobRequest;

  platform::Status Handle(std::string_view option, std::string_view value);
  // Checks a creation; listing passes.
  platform::Status Valid() const;
};

// The option names this engine acts on, from the table its scanner applies.
std::vector<std::string_view> OptionNames();

}  // namespace juicefs_sync
