// Feeds arbitrary text to the job file's reader, with a target chosen: the TOML reader behind
// its checks, the key and value checks, the target's merge. Whatever it accepts holds no
// secret, names only keys a job file may hold, and turns into arguments for every job engine
// without a value the scanner would take for the next option's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/job_file.h"
#include "datas/secrets.h"
#include "logging/log.h"
#include "support/quiet_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  test_support::QuietLog();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto entries = cli::DecodeJobFile(text, "job.toml", std::optional<std::string>("prod"));
  if (!entries) {
    if (entries.error().Message().rfind("job.toml", 0) != 0) std::abort();
    return 0;
  }
  for (const cli::JobEntry& entry : *entries) {
    if (entry.key.empty() || entry.source.empty()) std::abort();
    if (entry.key == "conf") {
      for (const std::string& value : entry.values) {
        if (datas::SecretValueStart(value) != std::string::npos) std::abort();
      }
    }
  }
  for (datas::EngineId engine :
       {datas::EngineId::kSpark, datas::EngineId::kFlink, datas::EngineId::kRay}) {
    if (!cli::CheckJobEngine(*entries, "job.toml", engine)) continue;
    // The arguments read back as the entries they were made of.
    const cli::CommandLine job_line =
        cli::ReadCommandLine(cli::JobArguments(*entries, cli::ReadCommandLine({}, engine)), engine);
    auto read_back = cli::CommandLineJob(job_line.reading);
    for (const cli::JobEntry& entry : *entries) {
      if (entry.key == "engine" || entry.key == "profile" || entry.values.empty()) continue;
      if (!entry.many && entry.values[0].empty()) continue;
      bool found = false;
      for (const cli::JobEntry& back : read_back) {
        if (back.key == entry.key) found = back.values == entry.values;
      }
      if (!found) std::abort();
    }
    (void)cli::ResolveJob(*entries, read_back);
  }
  return 0;
}
