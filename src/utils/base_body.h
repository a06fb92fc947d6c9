// The common prefix of every POST body (action, API version, region) and the flat body
// made of that prefix followed by an action's request record.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/record.h"

namespace utils {

// The API version every request names in its body.
inline constexpr std::string_view kRequestVersion = "2024-08-14";

struct BaseBodyParams {
  std::string Action;
  std::string Version;
  std::string Region;

  static constexpr auto Fields() {
    return platform::Table<BaseBodyParams>(
        platform::Field("Action", &BaseBodyParams::Action),
        platform::Field("Version", &BaseBodyParams::Version),
        platform::Field("Region", &BaseBodyParams::Region, platform::kOmitEmpty));
  }
};

// One flat JSON object: the prefix's keys, then the request record's.
template <class R>
struct RequestBody : BaseBodyParams, R {
  static constexpr auto Fields() {
    return platform::Table<RequestBody>(platform::Embed<BaseBodyParams>(), platform::Embed<R>());
  }
};

template <class R>
RequestBody<R> MakeBody(std::string action, std::string region, const R& request) {
  return RequestBody<R>{
      BaseBodyParams{std::move(action), std::string(kRequestVersion), std::move(region)}, request};
}

}  // namespace utils
