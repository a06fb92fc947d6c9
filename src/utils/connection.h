// The connection settings of a run (key pair, region, endpoint, workspace, release,
// engine) with their diagnostic text form.
#pragma once

#include <string>

namespace utils {

struct CumulaneConnection {
  std::string AccessKeyId;
  std::string AccessKeySecret;
  std::string Region;
  std::string Endpoint;
  std::string WorkspaceId;
  std::string ReleaseVersion;
  std::string Engine;  // read from the key "EngineType"
  // The zone of the service's times that carry none; empty means UTC.
  std::string ServiceTimeZone = {};

  // The diagnostic form; the secret is masked.
  std::string String() const;
};

}  // namespace utils
