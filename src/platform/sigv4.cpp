#include "platform/sigv4.h"

#include <fmt/format.h>
// The direct SHA-256 functions skip OpenSSL 3's algorithm-provider start-up, which would
// otherwise cost a one-request run more than everything else it computes.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "platform/strings.h"

namespace platform {
namespace {

// Serves both as the first line of the string to sign and as the scheme word of the Authorization
// value.
constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";
constexpr std::string_view kHexDigits = "0123456789abcdef";
// Percent escapes use upper case while digests use lower case; swapping the two tables would
// change every signature that contains an escape.
constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";

// Spelled out as ASCII ranges so that the locale has no say; bytes from 0x80 up fall through and
// get escaped.
bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

bool isHeaderBlank(char c) { return c == ' ' || c == '\t'; }

// The high half of a byte comes first and zeros are kept, so 0x0a gives "0a" and the text is
// exactly twice as long as the data.
std::string toHex(const unsigned char* data, std::size_t size) {
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    hex += kHexDigits[data[i] >> 4];
    hex += kHexDigits[data[i] & 0x0f];
  }
  return hex;
}

// Gives -1 for anything that is no hex digit, which queryUnescape tests before it does arithmetic
// with the value.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' not followed by two hex digits is kept as it is, so a sloppy peer's query still
// canonicalises the same way on both sides.
std::string queryUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A plus sign that is meant literally has to arrive as "%2B".
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      // For "%2F" this is 2 * 16 + 15 = 47, the slash. Decoded bytes are not scanned again, so
      // "%2541" becomes "%41" and not "A".
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isHeaderBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isHeaderBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The name under which a header is signed.
std::string headerKey(std::string_view name) { return ToLower(trimBlanks(name)); }

std::string trimAll(std::string_view value) {
  std::string out;
  bool pending_blank = false;
  for (char c : value) {
    if (isHeaderBlank(c)) {
      pending_blank = !out.empty();
      continue;
    }
    if (pending_blank) out += ' ';
    pending_blank = false;
    out += c;
  }
  return out;
}

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

// Hashes the two pieces as if they were one text, which lets hmacSha256 put a pad before its data
// without copying the data.
Digest sha256(std::string_view first, std::string_view second = {}) {
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, first.data(), first.size());
  SHA256_Update(&ctx, second.data(), second.size());
  Digest out{};
  SHA256_Final(out.data(), &ctx);
  return out;
}

// HMAC (RFC 2104) over SHA-256, block size 64.
Result<Digest> hmacSha256(std::string_view key, std::string_view data) {
  constexpr std::size_t kBlock = SHA256_CBLOCK;
  std::array<unsigned char, kBlock> block{};
  // A key longer than a block is replaced by its 32-byte hash. Either way the rest of the block
  // stays zero from its initialisation, which is the padding HMAC asks for.
  if (key.size() > kBlock) {
    Digest hashed = sha256(key);
    std::copy(hashed.begin(), hashed.end(), block.begin());
  } else {
    std::copy(key.begin(), key.end(), block.begin());
  }
  std::array<char, kBlock> inner_pad{};
  std::array<char, kBlock> outer_pad{};
  for (std::size_t i = 0; i < kBlock; ++i) {
    inner_pad[i] = static_cast<char>(block[i] ^ 0x36);
    outer_pad[i] = static_cast<char>(block[i] ^ 0x5c);
  }
  Digest inner = sha256({inner_pad.data(), kBlock}, data);
  // The outer hash covers the raw bytes of the inner digest, not their hex form.
  return sha256({outer_pad.data(), kBlock},
                {reinterpret_cast<const char*>(inner.data()), inner.size()});
}

std::string_view asView(const Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

// Derives the signing key step by step: each digest is the key for the next input, in the order
// date, region, service, terminator. The last step signs the text itself, and only that result is
// turned into hex.
Result<std::string> signature(std::string_view secret, std::string_view date,
                              std::string_view region, std::string_view service,
                              std::string_view string_to_sign) {
  auto key = hmacSha256(std::string("AWS4") + std::string(secret), date);
  // The view points into the digest held by `key`, which is overwritten only after the call has
  // returned.
  if (key) key = hmacSha256(asView(*key), region);
  if (key) key = hmacSha256(asView(*key), service);
  if (key) key = hmacSha256(asView(*key), "aws4_request");
  if (key) key = hmacSha256(asView(*key), string_to_sign);
  if (!key) return std::unexpected(key.error());
  return toHex(key->data(), key->size());
}

// The same date, region and service must also go into signature(), or the scope would name a key
// other than the one used.
std::string scopeOf(std::string_view date, const SigV4Credentials& credentials) {
  return fmt::format("{}/{}/{}/aws4_request", date, credentials.region, credentials.service);
}

// The request's headers with host taken from `host` when given, and without the headers the
// signer itself owns.
std::vector<std::pair<std::string, std::string>> headersToSign(const HttpRequestToSign& request,
                                                               bool drop_amz_date) {
  std::vector<std::pair<std::string, std::string>> headers;
  bool has_host = false;
  for (const auto& [name, value] : request.headers) {
    // This header carries the signature, so it cannot be part of what is signed.
    if (headerKey(name) == "authorization") continue;
    // The signer drops an old date because it adds its own; the verifier passes false, since the
    // received date is what was signed.
    if (drop_amz_date && headerKey(name) == "x-amz-date") continue;
    if (headerKey(name) == "host") {
      // An explicit host replaces each host header in the list, so the two are never joined into
      // one value.
      if (!request.host.empty()) continue;
      has_host = true;
    }
    headers.emplace_back(name, value);
  }
  // Runs even when request.host is empty, so the result has a host entry in every case.
  if (!has_host) headers.emplace_back("host", request.host);
  return headers;
}

// canonical_headers already ends in a newline, and the format adds another. The blank line this
// leaves before the signed names is part of the canonical form.
std::string canonicalRequest(const HttpRequestToSign& request, std::string_view canonical_headers,
                             std::string_view signed_headers, std::string_view payload_hash) {
  return fmt::format("{}\n{}\n{}\n{}\n{}\n{}", request.method, CanonicalUri(request.path),
                     CanonicalQuery(request.query), canonical_headers, signed_headers,
                     payload_hash);
}

// The request enters only as its hash, so this text stays four lines long. The full timestamp is
// one of them, which ties it to the signature even if the date header is not listed as signed.
std::string stringToSign(std::string_view amz_date, std::string_view scope,
                         std::string_view canonical_request) {
  return fmt::format("{}\n{}\n{}\n{}", kAlgorithm, amz_date, scope, HexSha256(canonical_request));
}

// `name` in lower case.
std::string_view headerValue(const HttpRequestToSign& request, std::string_view name) {
  // The first match wins. A missing header and one with an empty value look the same to the
  // caller, and the view is valid only while the request lives.
  for (const auto& [key, value] : request.headers) {
    if (headerKey(key) == name) return value;
  }
  return {};
}

}  // namespace

std::string SigV4Escape(std::string_view text, bool keep_slash) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and the shift would give a bad
    // table index; as unsigned it yields "%C3".
    auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c) || (keep_slash && c == '/')) {
      out += ch;
    } else {
      out += '%';
      out += kUpperHexDigits[c >> 4];
      out += kUpperHexDigits[c & 0x0f];
    }
  }
  return out;
}

// Unlike the query, the path is not decoded first, so a percent sign already in it is escaped
// again: "/a%20b" becomes "/a%2520b".
std::string CanonicalUri(std::string_view path) {
  if (path.empty()) return "/";
  return SigV4Escape(path, true);
}

// For example, "b=2&a=x+y&a" becomes "a=&a=x%20y&b=2": a name without a value still gets its
// equals sign.
std::string CanonicalQuery(std::string_view raw_query) {
  std::vector<std::pair<std::string, std::string>> params;
  for (const auto& piece : Split(raw_query, '&')) {
    // Skips the gaps in "a=1&&b=2", and the single empty piece that Split returns for an empty
    // query.
    if (piece.empty()) continue;
    auto equals = piece.find('=');
    // Without an equals sign the position is npos, and substr then takes the whole piece as the
    // name.
    std::string_view name = std::string_view(piece).substr(0, equals);
    std::string_view value = equals == std::string::npos
                                 ? std::string_view()
                                 : std::string_view(piece).substr(equals + 1);
    params.emplace_back(SigV4Escape(queryUnescape(name), false),
                        SigV4Escape(queryUnescape(value), false));
  }
  // Sorting has to follow the escaping, because the order is defined on the encoded text.
  std::sort(params.begin(), params.end());
  std::string out;
  for (const auto& [name, value] : params) {
    if (!out.empty()) out += '&';
    out += name + "=" + value;
  }
  return out;
}

// The map supplies the sorting, while repeated names keep their order of arrival in the joined
// value: "X-A: 1" followed by "x-a: 2" gives "x-a:1,2".
std::string CanonicalHeaders(const std::vector<std::pair<std::string, std::string>>& headers,
                             const std::vector<std::string>& only) {
  std::map<std::string, std::string> joined;
  for (const auto& [name, value] : headers) {
    std::string key = headerKey(name);
    if (!only.empty() && std::find(only.begin(), only.end(), key) == only.end()) continue;
    // try_emplace leaves an existing entry alone, and `fresh` then tells that this value has to be
    // appended.
    auto [entry, fresh] = joined.try_emplace(key, trimAll(value));
    if (!fresh) entry->second += "," + trimAll(value);
  }
  std::string out;
  for (const auto& [name, value] : joined) out += name + ":" + value + "\n";
  return out;
}

std::string HexSha256(std::string_view data) {
  Digest digest = sha256(data);
  return toHex(digest.data(), digest.size());
}

std::string FormatAmzDate(std::chrono::system_clock::time_point when) {
  // floor rounds towards the past, so times before 1970 also land on the right day and the time of
  // day below is never negative. Fractions of a second are dropped.
  auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  auto days = std::chrono::floor<std::chrono::days>(seconds);
  std::chrono::year_month_day date(days);
  std::chrono::hh_mm_ss time(seconds - days);
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count());
}

Result<std::chrono::system_clock::time_point> ParseAmzDate(std::string_view text) {
  auto bad = [&] { return Fail(fmt::format("invalid X-Amz-Date \"{}\"", text)); };
  // Checking the length first makes every fixed position used below valid: eight date digits, T,
  // six time digits, Z.
  if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return bad();
  auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) {
      // Signs and blanks are refused along with letters, and -1 cannot be mistaken for a number
      // read from digits.
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  int hour = number(9, 2), minute = number(11, 2), second = number(13, 2);
  // A failed field reaches these casts as -1, so the date means nothing until the sign tests below
  // have passed. date.ok() then refuses days such as 20150230.
  std::chrono::year_month_day date{std::chrono::year(year),
                                   std::chrono::month(static_cast<unsigned>(month)),
                                   std::chrono::day(static_cast<unsigned>(day))};
  if (year < 0 || month < 0 || day < 0 || !date.ok() || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    return bad();
  }
  std::chrono::sys_seconds at = std::chrono::sys_days(date) + std::chrono::hours(hour) +
                                std::chrono::minutes(minute) + std::chrono::seconds(second);
  // The clock's time points span only the years 1677 to 2262; a date beyond would overflow.
  using Clock = std::chrono::system_clock;
  // Both limits are rounded inwards to whole seconds, so that a second accepted here also fits the
  // clock's finer unit.
  constexpr auto kFirst = std::chrono::ceil<std::chrono::seconds>(Clock::time_point::min());
  constexpr auto kLast = std::chrono::floor<std::chrono::seconds>(Clock::time_point::max());
  // The comparison is made in seconds, before the conversion that could overflow.
  if (at < kFirst || at > kLast) return bad();
  return std::chrono::time_point_cast<Clock::duration>(at);
}

Result<SignedParts> SignV4(const HttpRequestToSign& request, std::string_view body,
                           const SigV4Credentials& credentials,
                           std::chrono::system_clock::time_point when) {
  if (credentials.access_key_id.empty() || credentials.secret_access_key.empty()) {
    return Fail("access key id or secret access key is empty");
  }
  SignedParts parts;
  parts.amz_date = FormatAmzDate(when);
  auto headers = headersToSign(request, true);
  // Added after any old date was dropped and before the names are collected, so there is exactly
  // one date and it is signed.
  headers.emplace_back("X-Amz-Date", parts.amz_date);

  // The set gives lower-case names, sorted and without repeats, matching the header lines that
  // CanonicalHeaders builds from the same list.
  std::set<std::string> names;
  for (const auto& header : headers) names.insert(headerKey(header.first));
  for (const auto& name : names) {
    if (!parts.signed_headers.empty()) parts.signed_headers += ';';
    parts.signed_headers += name;
  }
  parts.canonical_request =
      canonicalRequest(request, CanonicalHeaders(headers), parts.signed_headers, HexSha256(body));
  // Scope and key use the day cut from the timestamp itself, so they cannot disagree with it
  // around midnight.
  std::string date = parts.amz_date.substr(0, 8);
  std::string scope = scopeOf(date, credentials);
  parts.string_to_sign = stringToSign(parts.amz_date, scope, parts.canonical_request);
  auto computed = signature(credentials.secret_access_key, date, credentials.region,
                            credentials.service, parts.string_to_sign);
  if (!computed) return std::unexpected(computed.error());
  parts.signature = std::move(*computed);
  parts.authorization =
      fmt::format("{} Credential={}/{}, SignedHeaders={}, Signature={}", kAlgorithm,
                  credentials.access_key_id, scope, parts.signed_headers, parts.signature);
  return parts;
}

// The caller must send the same method, path, query, headers, host and body that were passed in;
// the host that was signed is not among the headers returned.
Result<std::vector<std::pair<std::string, std::string>>> SigV4Headers(
    const HttpRequestToSign& request, std::string_view body, const SigV4Credentials& credentials,
    std::chrono::system_clock::time_point when) {
  auto parts = SignV4(request, body, credentials, when);
  if (!parts) return std::unexpected(parts.error());
  return std::vector<std::pair<std::string, std::string>>{{"X-Amz-Date", parts->amz_date},
                                                          {"Authorization", parts->authorization}};
}

Result<SigV4Authorization> ParseSigV4Authorization(std::string_view value) {
  auto bad = [] { return Fail("malformed Authorization header"); };
  value = trimBlanks(value);
  if (!value.starts_with(kAlgorithm) || value.size() == kAlgorithm.size() ||
      !isHeaderBlank(value[kAlgorithm.size()])) {
    return bad();
  }
  value.remove_prefix(kAlgorithm.size());
  std::map<std::string, std::string, std::less<>> fields;
  for (const auto& piece : Split(value, ',')) {
    std::string_view field = trimBlanks(piece);
    auto equals = field.find('=');
    if (equals == std::string_view::npos) return bad();
    if (!fields.emplace(std::string(field.substr(0, equals)), std::string(field.substr(equals + 1)))
             .second) {
      return bad();
    }
  }
  auto credential = fields.find("Credential");
  auto signed_headers = fields.find("SignedHeaders");
  auto signature_field = fields.find("Signature");
  if (fields.size() != 3 || credential == fields.end() || signed_headers == fields.end() ||
      signature_field == fields.end()) {
    return bad();
  }
  auto scope = Split(credential->second, '/');
  if (scope.size() != 5 || scope[0].empty() || scope[4] != "aws4_request") return bad();
  SigV4Authorization parsed{scope[0],
                            scope[1],
                            scope[2],
                            scope[3],
                            Split(signed_headers->second, ';'),
                            signature_field->second};
  if (std::any_of(parsed.signed_headers.begin(), parsed.signed_headers.end(),
                  [](const std::string& name) { return name.empty(); })) {
    return bad();
  }
  return parsed;
}

Status VerifySigV4(const HttpRequestToSign& received, std::string_view body,
                   const SigV4Credentials& expected) {
  // Fails before anything is compared, so a key that was not configured never counts as a match.
  if (expected.access_key_id.empty() || expected.secret_access_key.empty()) {
    return Fail("access key id or secret access key is empty");
  }
  std::string_view authorization_value = headerValue(received, "authorization");
  if (authorization_value.empty()) return Fail("missing Authorization header");
  auto authorization = ParseSigV4Authorization(authorization_value);
  if (!authorization) return std::unexpected(authorization.error());
  if (authorization->access_key_id != expected.access_key_id) return Fail("unknown access key id");
  if (authorization->region != expected.region || authorization->service != expected.service) {
    return Fail("credential scope names another region or service");
  }
  const auto& signed_names = authorization->signed_headers;
  if (std::find(signed_names.begin(), signed_names.end(), "host") == signed_names.end()) {
    return Fail("host is not a signed header");
  }
  std::string amz_date(headerValue(received, "x-amz-date"));
  // Only the validity matters here and the time is discarded. A missing header arrives as empty
  // text and fails at this point, so the substr below has sixteen characters to cut from.
  if (auto when = ParseAmzDate(amz_date); !when) return std::unexpected(when.error());
  // The key is derived from the scope's date while the signed text holds the full timestamp, so
  // both have to name the same day.
  if (amz_date.substr(0, 8) != authorization->date) {
    return Fail("X-Amz-Date does not match the credential scope date");
  }

  auto headers = headersToSign(received, false);
  std::set<std::string> present;
  for (const auto& header : headers) present.insert(headerKey(header.first));
  // CanonicalHeaders would silently skip a listed name that was not received; checking here gives
  // an error that names it. A name listed in upper case is reported too, since `present` holds
  // lower-case keys.
  for (const auto& name : signed_names) {
    if (!present.contains(name)) return Fail(fmt::format("signed header {} is missing", name));
  }
  std::string signed_line;
  // Keeps the order in which the sender listed the names, while the header lines are sorted.
  for (const auto& name : signed_names) {
    if (!signed_line.empty()) signed_line += ';';
    signed_line += name;
  }
  std::string creq = canonicalRequest(received, CanonicalHeaders(headers, signed_names),
                                      signed_line, HexSha256(body));
  std::string sts = stringToSign(amz_date, scopeOf(authorization->date, expected), creq);
  auto computed = signature(expected.secret_access_key, authorization->date, expected.region,
                            expected.service, sts);
  if (!computed) return std::unexpected(computed.error());
  const std::string& given = authorization->signature;
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must agree first;
  // its running time does not depend on where they differ. The computed text is lower-case hex, so
  // upper-case digits do not match.
  if (given.size() != computed->size() ||
      CRYPTO_memcmp(given.data(), computed->data(), given.size()) != 0) {
    return Fail("signature does not match");
  }
  return {};
}

}  // namespace platform
