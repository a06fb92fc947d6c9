// The signature check of every API request: the signature is recomputed with the service's
// own key pair over what actually arrived (method, raw path and query, the listed headers
// as received, the body's hash). Header-only so the unit tests reach it without the server.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "exchange.h"
#include "platform/error.h"
#include "platform/sigv4.h"

namespace service {

inline constexpr std::string_view kSigningService = "qmx";

struct Credentials {
  std::string access_key_id;
  std::string access_key_secret;
  std::string region;
};

// How far a request's X-Amz-Date may lie from the service's clock, either way; beyond it a
// captured request could be replayed (or one dated ahead kept for later).
inline constexpr std::chrono::minutes kMaxClockSkew{15};

inline platform::Status CheckSignature(
    const Incoming& in, const Credentials& credentials,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) {
  std::string authorization = in.Header("Authorization");
  if (!authorization.empty()) {
    auto parsed = platform::ParseSigV4Authorization(authorization);
    if (!parsed) return std::unexpected(parsed.error());
    const auto& names = parsed->signed_headers;
    // Without the date under the signature a captured request could be replayed forever.
    if (std::find(names.begin(), names.end(), "x-amz-date") == names.end()) {
      return platform::Fail("x-amz-date is not a signed header");
    }
  }
  std::string_view target = in.target;
  auto question = target.find('?');
  platform::HttpRequestToSign received;
  received.method = in.method;
  received.path = std::string(target.substr(0, question));
  received.query = std::string(in.RawQuery());
  received.headers = in.headers;
  platform::SigV4Credentials expected{credentials.access_key_id, credentials.access_key_secret,
                                      credentials.region, std::string(kSigningService)};
  if (auto verified = platform::VerifySigV4(received, in.body, expected); !verified) {
    return verified;
  }
  std::string date = in.Header("X-Amz-Date");
  auto when = platform::ParseAmzDate(date);
  if (!when) return std::unexpected(when.error());
  if (*when > now + kMaxClockSkew || *when < now - kMaxClockSkew) {
    return platform::Fail(
        fmt::format("the request is dated {}, more than {} minutes from the service's clock ({})",
                    date, kMaxClockSkew.count(), platform::FormatAmzDate(now)));
  }
  return {};
}

}  // namespace service
