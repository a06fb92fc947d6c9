// AWS Signature Version 4 for the service's API: signs an outgoing request (every header it
// carries, plus host) and recomputes the signature of a received one, with the same
// canonicalisation on both sides so client and local service cannot drift apart.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace platform {

struct HttpRequestToSign {
  std::string method;
  std::string path;   // raw path, "/" for the endpoint root; empty counts as "/"
  std::string query;  // raw query string as on the wire, without '?'
  // In arrival order, names as written; repeated names allowed.
  std::vector<std::pair<std::string, std::string>> headers;
  // Signed as "host"; when empty, a "Host" entry of headers is used instead.
  std::string host;
};

struct SigV4Credentials {
  std::string access_key_id;
  std::string secret_access_key;
  std::string region;
  std::string service;
};

// The signing time comes from here, so tests can pin "X-Amz-Date".
using Clock = std::function<std::chrono::system_clock::time_point()>;

struct SignedParts {
  std::string canonical_request;
  std::string string_to_sign;
  std::string signed_headers;  // "host;x-amz-date"
  std::string signature;       // lower-case hex
  std::string amz_date;        // value of "X-Amz-Date", e.g. "20150830T123600Z"
  std::string authorization;   // value of "Authorization"
};

// Signs every header of the request except a previous "Authorization", together with host.
// An "X-Amz-Date" already present is replaced by the one for `when`. Fails when the access key
// id or the secret is empty.
Result<SignedParts> SignV4(const HttpRequestToSign& request, std::string_view body,
                           const SigV4Credentials& credentials,
                           std::chrono::system_clock::time_point when);

// The two headers the signer adds, "X-Amz-Date" then "Authorization".
Result<std::vector<std::pair<std::string, std::string>>> SigV4Headers(
    const HttpRequestToSign& request, std::string_view body, const SigV4Credentials& credentials,
    std::chrono::system_clock::time_point when);

// The pieces of an "Authorization" value:
// "AWS4-HMAC-SHA256 Credential=AK/20150830/us-east-1/service/aws4_request,
//  SignedHeaders=host;x-amz-date, Signature=hex".
struct SigV4Authorization {
  std::string access_key_id;
  std::string date;  // yyyymmdd of the credential scope
  std::string region;
  std::string service;
  std::vector<std::string> signed_headers;  // lower case, as listed
  std::string signature;
};
Result<SigV4Authorization> ParseSigV4Authorization(std::string_view value);

// Checks a received request: its "Authorization" must name the expected access key, region
// and service, list "host" among the signed headers, and carry the signature recomputed over
// exactly the listed headers with the request's own "X-Amz-Date". How far that date may lie
// from now is the caller's decision (see ParseAmzDate).
Status VerifySigV4(const HttpRequestToSign& received, std::string_view body,
                   const SigV4Credentials& expected);

// Building blocks, shared by signer and verifier.
// Escapes every byte but A-Z a-z 0-9 - _ . ~ as %XX (upper case); '/' is kept when asked.
std::string SigV4Escape(std::string_view text, bool keep_slash);
std::string CanonicalUri(std::string_view path);
// Decodes the wire form ("%XX", and "+" as a blank) and re-encodes with SigV4Escape, sorted
// by encoded name, then encoded value.
std::string CanonicalQuery(std::string_view raw_query);
// Lower-cased names, sorted; values trimmed with inner runs of blanks collapsed; repeated
// names joined with ",". Only the names in `only` (lower case) when it is non-empty.
std::string CanonicalHeaders(const std::vector<std::pair<std::string, std::string>>& headers,
                             const std::vector<std::string>& only = {});
std::string HexSha256(std::string_view data);
std::string FormatAmzDate(std::chrono::system_clock::time_point when);
Result<std::chrono::system_clock::time_point> ParseAmzDate(std::string_view text);

}  // namespace platform
