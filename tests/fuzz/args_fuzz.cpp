// Feeds an argument list (the input split at NUL bytes) to every engine's scanner and
// checks, as the entry does before any action: the line read once (its masked "args:" text
// and the engine override), then InitSubmit, ParseArgs of each engine's reading, Valid and
// GetAction of each engine's client. No action runs,
// so nothing reaches the network.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine_choice.h"
#include "app/engine_table.h"
#include "cli/argument_rules.h"
#include "cli/command_line.h"
#include "cli/engine_client.h"
#include "cli/scan.h"
#include "logging/log.h"
#include "platform/console.h"
#include "utils/util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    logging::SetLevel(logging::kFatal + 1);
    platform::console::SetSinkForTest([](std::string_view) {});
    return true;
  }();
  (void)quiet;

  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (std::size_t start = 0;;) {
    std::size_t nul = input.find('\0', start);
    args.emplace_back(input.substr(start, nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  if (args.size() == 1 && args[0].empty()) args.clear();

  const cli::CommandLine line = app::ReadCommandLine(args);
  for (const std::string& arg : args) {
    // A typing slip is never an option itself, nor the word that was typed.
    for (const app::Engine& engine : app::Engines()) {
      auto meant = cli::NearOption(arg, engine.id);
      if (!meant) continue;
      if (datas::FindOption(arg.substr(0, arg.find('='))) != nullptr || *meant == arg) {
        std::abort();
      }
    }
  }
  // An argument as an entrypoint or a runtime environment: masked without reading past it.
  for (const std::string& arg : args) (void)datas::MaskedValue(arg);

  utils::BaseClient base;
  base.Connection = std::make_shared<utils::CumulaneConnection>();
  if (auto named = app::EngineNamedOnLine(line)) (void)app::ChooseEngine(*named, base);
  (void)app::EngineFor(base.Connection->Engine);

  for (const app::Engine& engine : app::Engines()) {
    std::unique_ptr<cli::BaseEngineClient> client = engine.make();
    client->Base = base;
    client->InitSubmit();
    if (!client->ParseArgs(cli::ReadLine(args, engine.id), cli::SkippedWords::kNamed)) continue;
    if (!client->Valid()) continue;
    // A command line that passes the checks names the action the entry runs.
    if (client->GetAction().empty()) std::abort();
  }
  return 0;
}
