// Loading a run's settings: the connection file (TOML, table "Properties") and the
// client's own version from the appversion file, then the API client built from them;
// and the command line's engine override.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "utils/client.h"
#include "utils/connection.h"
#include "utils/connection_file.h"

namespace utils {

// Suffix of the default endpoint "http://qmx.<region><suffix>".
inline constexpr std::string_view kServiceDomainSuffix = ".cumulane.internal";

// Embedded first in every engine client; copies share the connection and the API client.
struct BaseClient {
  std::shared_ptr<CumulaneConnection> Connection;
  std::shared_ptr<utils::Client> Client;
  std::string AppVersion;

  platform::Status LoadConnection();
  void PreCheck(const std::vector<std::string>& args);
};

// The first white-space separated token of the appversion file's text.
platform::Result<std::string> FirstToken(std::string_view text);

}  // namespace utils
