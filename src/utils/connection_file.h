// The connection document a run's settings come from: TOML with a "Properties" table, read
// into the connection settings after the check that keeps the TOML reader on safe ground.
// The client's settings loader and the local service both read it this way, from the same
// profile folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "utils/connection.h"

namespace utils {

// Refuses what would take the TOML reader off safe ground before it sees the text: keys,
// tables, arrays and inline tables nested deeper than its stack allows, and the two places
// where the reader takes for granted what a file may not hold (a table header that starts
// with no key; a date that starts no time past a space or a "T"). Every TOML text the client
// reads goes through this first.
platform::Status CheckTomlBeforeReading(std::string_view text);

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
