// The sync engine's command line: the volume and object-storage location a sync job copies
// between, its direction and workers, or how many recent jobs to list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datas/sync_jobs.h"
#include "platform/error.h"

namespace juicefs_sync {

struct SyncJobSubmit {
  // Options that take no value for the sync engine.
  static constexpr std::array<std::string_view, 2> noValueOpts{"--list", "--to-zo7"};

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
