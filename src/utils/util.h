// Loading a run's settings: the connection file (TOML, table "Properties") and the
// client's own version from the appversion file, then the API client built from them;
// and the command line's engine override.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "utils/client.h"
#include "utils/connection.h"
#include "utils/connection_file.h"
#include "utils/settings.h"

namespace utils {

// Suffix of the default endpoint "http://qmx.<region><suffix>".
inline constexpr std::string_view kServiceDomainSuffix = ".cumulane.internal";

// The engine value an "--engine" value or an EngineType names, or the refusal naming the
// engines. The engines are known only above this layer, so the lookup is handed in.
using EngineNames = std::function<platform::Result<std::string_view>(std::string_view spelling)>;

// The engine value the first "--engine" of the command line names ("--engine VALUE" or
// "--engine=VALUE"); none when the line has none. A value that names no engine, or none at
// all, is refused: the run must not reach another engine's service than the one asked for.
// The arguments after a Spark application's resource are the application's own.
platform::Result<std::optional<std::string_view>> EngineOnLine(const std::vector<std::string>& args,
                                                               const EngineNames& named_by);

// Embedded first in every engine client; copies share the connection and the API client.
struct BaseClient {
  std::shared_ptr<CumulaneConnection> Connection;
  std::shared_ptr<utils::Client> Client;
  std::string AppVersion;
  // Where each setting came from, for --show-config and --doctor.
  SettingsOrigin Origin;
  // After a settings file that could not be opened: where the run looked, for standard error.
  std::string LoadHint;

  platform::Status LoadConnection(const SettingsChoice& choice = {});
  // Chooses the engine: the first "--engine" of the line over the file's EngineType, each
  // in any letter case; an empty EngineType is the default engine. A value of either that
  // names no engine is refused (the line's first: its refusal is EngineOnLine's).
  platform::Status PreCheck(const std::vector<std::string>& args, const EngineNames& named_by);
};

// A settings file's whole text: a regular file of a bounded size, or an error naming it.
platform::Result<std::string> ReadSettingsFile(const std::string& path);

// The first white-space separated token of the appversion file's text.
platform::Result<std::string> FirstToken(std::string_view text);

}  // namespace utils
