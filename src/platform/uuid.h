// Random (version 4) UUIDs from the system's secure random source, in the 36-character
// lower-case hyphenated form.
#pragma once

#include <string>

#include "platform/error.h"

namespace platform {

Result<std::string> NewUuid();

}  // namespace platform
