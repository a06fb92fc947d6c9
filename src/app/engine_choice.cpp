#include "app/engine_choice.h"

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "logging/log.h"

namespace app {

cli::CommandLine ReadCommandLine(std::vector<std::string> words) {
  std::optional<std::string> value = cli::EngineValueOnLine(words);
  const Engine* named = value ? EngineNamedBy(*value) : nullptr;
  const Engine& reader = named != nullptr ? *named : EngineFor("");
  return cli::ReadCommandLine(std::move(words), reader.id);
}

platform::Result<const Engine*> EngineNamedOnLine(const cli::CommandLine& line) {
  if (!line.engine_value) return nullptr;
  auto engine = EngineValueNamedBy(*line.engine_value);
  if (!engine) {
    logging::Errorf("{}", engine.error().Message());
    return std::unexpected(engine.error());
  }
  return &EngineFor(*engine);
}

platform::Status ChooseEngine(const Engine* named, utils::BaseClient& base) {
  std::string& chosen = base.Connection->Engine;
  if (named != nullptr) {
    chosen = std::string(named->name);
    return {};
  }
  if (chosen.empty()) return {};
  auto from_file = EngineValueNamedBy(chosen);
  if (!from_file) {
    logging::Errorf("EngineType: {}", from_file.error().Message());
    return platform::Fail(fmt::format("EngineType in {}: {}", base.Origin.folder.connection_path,
                                      from_file.error().Message()));
  }
  chosen = std::string(*from_file);
  return {};
}

std::optional<LineRefusal> RefusalOf(const cli::CommandLine& line) {
  const Engine& engine = Engines()[static_cast<std::size_t>(line.reading.engine)];
  std::unique_ptr<cli::BaseEngineClient> client = engine.make();
  client->InitSubmit();
  // An action on the settings takes only what the line gives for the settings: the engine's
  // verdict on the rest leaves no record of options the run never acts on.
  const std::int64_t level = logging::GetLevel();
  logging::SetLevel(logging::kFatal + 1);
  auto taken = client->ParseArgs(line.reading, cli::SkippedWords::kUnsaid);
  logging::SetLevel(level);
  if (taken) return std::nullopt;
  return LineRefusal{taken.error(), client->GetHelp()};
}

}  // namespace app
