// Client version ordering for the version check: "1.10.0" is newer than "1.9.3".
// Header-only so the unit tests reach it without the server.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/strings.h"

namespace service {

namespace detail {

inline bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Numbers of any length, without converting them.
inline int compareNumbers(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a == b ? 0 : (a < b ? -1 : 1);
}

}  // namespace detail

// Negative, zero or positive as `a` is older than, the same as or newer than `b`. Parts
// split at "." compare as numbers when both are digits and as text otherwise; a leading
// "v" is ignored and missing parts count as "0", so "1.2" equals "v1.2.0".
inline int CompareVersions(std::string_view a, std::string_view b) {
  if (a.starts_with('v')) a.remove_prefix(1);
  if (b.starts_with('v')) b.remove_prefix(1);
  auto pa = platform::Split(a, '.');
  auto pb = platform::Split(b, '.');
  for (std::size_t i = 0; i < pa.size() || i < pb.size(); ++i) {
    std::string_view x = i < pa.size() && !pa[i].empty() ? std::string_view(pa[i]) : "0";
    std::string_view y = i < pb.size() && !pb[i].empty() ? std::string_view(pb[i]) : "0";
    int c =
        detail::allDigits(x) && detail::allDigits(y) ? detail::compareNumbers(x, y) : x.compare(y);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

}  // namespace service
