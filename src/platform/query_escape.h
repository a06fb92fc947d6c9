// Query strings of the service's GET requests (driver log, version check): values escaped as
// URL query components, parameters in byte order of their keys.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Letters, digits, "-", "_", ".", "~" unchanged; a blank as "+"; every other byte as "%XX"
// with upper-case hex digits.
std::string QueryEscape(std::string_view text);

// "key=value&..." with keys sorted by byte value (pairs of equal keys keep their order) and
// both sides escaped with QueryEscape; an empty value still gives "key=".
std::string BuildQuery(std::vector<std::pair<std::string, std::string>> params);

}  // namespace platform
