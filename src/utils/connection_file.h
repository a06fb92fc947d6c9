// The connection document a run's settings come from: TOML with a "Properties" table, read
// into the connection settings after the checks that keep the TOML reader on safe ground.
// The client's settings loader and the local service both read it this way, from the same
// profile folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "utils/connection.h"

namespace utils {

// Decodes a connection document. Errors carry the reader's message with its line and column.
platform::Result<CumulaneConnection> DecodeConnection(std::string_view toml_text);

// The checks a TOML text passes before the reader may see it: no nesting deep enough to
// exhaust the reader's stack, no character its blank test cannot take. For any file that
// TOML reader reads.
platform::Status CheckTomlBeforeReading(std::string_view toml_text);

// The value of a variable; an empty value counts as unset.
std::optional<std::string> Variable(std::string_view name);

// The root of the settings profiles: ${XDG_CONFIG_HOME:-$HOME/.config}/cumulane; none when
// neither variable is set.
std::optional<std::string> ProfilesRoot();

}  // namespace utils
