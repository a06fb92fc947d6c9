// The connection document a run's settings come from: TOML with a "Properties" table, read
// into the connection settings after the checks that keep the TOML reader on safe ground.
// The client's settings loader and the local service both read it this way.
#pragma once

#include <string_view>

#include "platform/error.h"
#include "utils/connection.h"

namespace utils {

// Decodes a connection document. Errors carry the reader's message with its line and column.
platform::Result<CumulaneConnection> DecodeConnection(std::string_view toml_text);

}  // namespace utils
