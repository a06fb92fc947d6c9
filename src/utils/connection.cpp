/*
 * Formats connection settings as one line of text, leaving out Endpoint, Engine and
 * ServiceTimeZone.
 */
#include "utils/connection.h"

#include <fmt/format.h>

#include "platform/strings.h"

namespace utils {

std::string CumulaneConnection::String() const {
  // Placeholders fill by position, so the arguments must keep this order.
  return fmt::format(
      "CumulaneSparkConnection(accessKeyId={}, accessKeySecret={}, regionId={}, workspaceId={}, "
      "releaseVersion={})",
      AccessKeyId, platform::Mask(AccessKeySecret), Region, WorkspaceId, ReleaseVersion);
}

}  // namespace utils
