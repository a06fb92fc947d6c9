// Loading a run's settings: the connection file (TOML, table "Properties") and the
// client's own version from the appversion file, then the API client built from them.
#pragma once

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
};

// A settings file's whole text: a regular file of a bounded size, or an error naming it.
platform::Result<std::string> ReadSettingsFile(const std::string& path);

// The first white-space separated token of the appversion file's text.
platform::Result<std::string> FirstToken(std::string_view text);

}  // namespace utils
