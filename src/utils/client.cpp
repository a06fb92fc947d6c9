#include "utils/client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "datas/engines.h"
#include "datas/secrets.h"
#include "logging/log.h"
#include "platform/json.h"
#include "platform/json_reader.h"
#include "platform/mask_body.h"
#include "platform/pages.h"
#include "platform/process.h"
#include "platform/query_escape.h"
#include "platform/sigv4.h"
#include "platform/strings.h"
#include "platform/uuid.h"

namespace utils {
namespace {

// Answers larger than this are no answer of this service; reading on would only exhaust
// memory.
constexpr std::size_t kMaxAnswerBytes = std::size_t{512} << 20;

struct Endpoint {
  std::string scheme;     // "http://" or "https://"
  std::string userinfo;   // what stands before "@" in the authority, if anything
  std::string host;       // the authority, without scheme, user information and path
  std::string wire_path;  // the path as sent: escaped, empty when the endpoint has none
  std::string path;       // the path signed: "/" when the endpoint has none
  std::optional<std::string> query;

  // The address as sent: nothing libcurl would escape is left for it to escape, so the bytes
  // signed are the bytes on the wire.
  std::string Url() const {
    std::string url = scheme;
    if (!userinfo.empty()) url += userinfo + "@";
    url += host + wire_path;
    if (query) url += "?" + *query;
    return url;
  }
};

// The text as sent: each byte beyond ASCII as %XX in upper case (libcurl would write lower
// case, which no signature over the upper case verifies); a blank or a control byte, which
// libcurl refuses, is no part of a usable address.
platform::Result<std::string> escapedForWire(std::string_view text, std::string_view url,
                                             std::string_view part) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= ' ' || c == 0x7f) {
      return platform::Fail(fmt::format("parse \"{}\": invalid character in {}",
                                        platform::MaskUrlPasswords(url), part));
    }
    if (c < 0x80) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

// Only http and https endpoints are usable; the host value drops the scheme and the user
// information, which is no part of a Host header.
platform::Result<Endpoint> parseEndpoint(std::string_view url) {
  Endpoint endpoint;
  std::string_view rest;
  if (url.starts_with("http://")) {
    endpoint.scheme = "http://";
  } else if (url.starts_with("https://")) {
    endpoint.scheme = "https://";
  } else {
    return platform::Fail(
        fmt::format("parse \"{}\": unsupported endpoint, it must begin with http:// or https://",
                    platform::MaskUrlPasswords(url)));
  }
  rest = url.substr(endpoint.scheme.size());
  std::size_t slash = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, slash);
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    endpoint.userinfo = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  endpoint.host = std::string(authority);
  const std::string shown = platform::MaskUrlPasswords(url);
  if (endpoint.host.empty()) return platform::Fail(fmt::format("parse \"{}\": no host", shown));
  // libcurl would send "host:" to the scheme's own port: a port left out, not one meant.
  if (endpoint.host.ends_with(':')) {
    return platform::Fail(fmt::format("parse \"{}\": empty port after \":\"", shown));
  }
  for (char c : rest.substr(0, slash)) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') {
      return platform::Fail(fmt::format("parse \"{}\": invalid character in host", shown));
    }
  }
  std::string_view tail = slash == std::string_view::npos ? "" : rest.substr(slash);
  std::size_t hash = tail.find('#');
  if (hash != std::string_view::npos) tail = tail.substr(0, hash);
  std::size_t question = tail.find('?');
  auto path = escapedForWire(tail.substr(0, question), url, "path");
  if (!path) return std::unexpected(path.error());
  endpoint.wire_path = std::move(*path);
  if (question != std::string_view::npos) {
    auto query = escapedForWire(tail.substr(question + 1), url, "query");
    if (!query) return std::unexpected(query.error());
    endpoint.query = std::move(*query);
  }
  endpoint.path = endpoint.wire_path.empty() ? "/" : endpoint.wire_path;
  return endpoint;
}

std::string goMethod(std::string_view method) {
  std::string title = platform::ToLower(method);
  if (!title.empty()) title[0] = static_cast<char>(title[0] - 'a' + 'A');
  return title;
}

// The answer as it arrives. An answer that says its length is kept in one string of that
// size from the start. One that does not, or a compressed one (whose stated length is the
// packed one), gets one string with room for up to kLargestReserve bytes: the room is only
// address space until bytes land in it, and growing in place spares the copy and the second
// set of pages a join of pieces would take. Bytes beyond the room (or when the room cannot
// be had) come in pieces, joined once at the end.
struct BodySink {
  static constexpr std::size_t kPiece = 256 * 1024;
  // A stated length beyond this is not taken at its word: the pieces grow as bytes come.
  static constexpr std::size_t kLargestReserve = std::size_t{64} << 20;
  CURL* handle = nullptr;
  HttpAnswer* heads = nullptr;
  bool packed = false;  // the answer names a Content-Encoding
  std::vector<std::string> pieces;
  std::size_t size = 0;

  std::string Join() {
    if (pieces.size() == 1) return std::move(pieces.front());
    std::string text;
    platform::ReserveWhole(text, size);
    for (std::string& piece : pieces) {
      text += piece;
      std::string().swap(piece);
    }
    return text;
  }

  void startFirst() {
    std::string& first = pieces.emplace_back();
    curl_off_t length = -1;
    bool stated =
        handle != nullptr &&
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0 && !packed;
    std::size_t room =
        stated ? std::min(static_cast<std::size_t>(length), kLargestReserve) : kLargestReserve;
    try {
      // A stated length is filled whole, unless the transfer fails.
      if (stated) {
        platform::ReserveWhole(first, room);
      } else {
        first.reserve(room);
      }
    } catch (const std::bad_alloc&) {
      // Address space is limited here: the pieces grow as bytes come.
      logging::Debugf("no room of {} bytes for the answer: kept in pieces", room);
    }
  }
};

size_t collectBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  size_t n = size * count;
  if (sink->size + n > kMaxAnswerBytes) return 0;  // ends the transfer with a write error
  if (sink->pieces.empty()) sink->startFirst();
  std::string& last = sink->pieces.back();
  if (last.size() + n > std::max(last.capacity(), BodySink::kPiece)) {
    sink->pieces.emplace_back().reserve(std::max(n, BodySink::kPiece));
  }
  sink->pieces.back().append(data, n);
  sink->size += n;
  return n;
}

// Keeps the Retry-After and Date headers of the answer (of the last one, after an interim
// answer), and notes whether its body comes packed.
size_t collectHeader(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  HttpAnswer* answer = sink->heads;
  std::string_view line(data, size * count);
  auto take = [line](std::string_view name, std::string& into) {
    if (line.size() <= name.size() || !platform::EqualFold(line.substr(0, name.size()), name)) {
      return;
    }
    std::string_view value = line.substr(name.size());
    constexpr std::string_view kBlanks = " \t\r\n";
    std::size_t first = value.find_first_not_of(kBlanks);
    std::size_t last = value.find_last_not_of(kBlanks);
    into = first == std::string_view::npos
               ? std::string()
               : std::string(value.substr(first, std::min<std::size_t>(last - first + 1, 64)));
  };
  take("retry-after:", answer->retry_after);
  take("date:", answer->date);
  std::string encoding;
  take("content-encoding:", encoding);
  if (!encoding.empty() && !platform::EqualFold(encoding, "identity")) sink->packed = true;
  return size * count;
}

// Progress callback: a stop request (the user's interrupt while the driver log is fetched)
// ends a stalled transfer instead of waiting on it.
int abortOnStop(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return platform::process::TransferStopRequested() ? 1 : 0;
}

void globalCurlInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A private authority (a company proxy that inspects TLS, a local test service) comes as a
// CA bundle named the way curl and OpenSSL name it; the first variable set wins, and it
// replaces the system's store.
std::optional<std::string> caBundleFromEnvironment() {
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      logging::Debugf("CA bundle: {} (from {})", value, name);
      return std::string(value);
    }
  }
  return std::nullopt;
}

// libcurl takes "Name: " with nothing but blanks after the colon as "do not send this
// header"; a header that was signed must still arrive, so an empty one is written in
// libcurl's form for that, "Name;". The signature trims blanks, so the value is the same.
std::string curlHeaderLine(const std::string& name, const std::string& value) {
  if (value.find_first_not_of(" \t\r\n\v\f") == std::string::npos) return name + ";";
  return name + ": " + value;
}

// A transfer the run's time limit cut off ends the run; one that failed on the way (no
// connection, a connection dropped, an answer cut short or too slow) may pass if tried again.
platform::ErrorKind kindOfTransferFailure(CURLcode rc, const HttpRequest& request) {
  if (rc == CURLE_OPERATION_TIMEDOUT && request.deadline &&
      SteadyClock::now() + std::chrono::milliseconds(50) >= *request.deadline) {
    return platform::ErrorKind::kDeadline;
  }
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return platform::ErrorKind::kTransient;
    default:
      return platform::ErrorKind::kFinal;
  }
}

// Whether the request went out whole before the transfer failed without an answer (dropped,
// reset, cut short or timed out, or answered with a status line that is not HTTP, which no
// reader can take for a refusal): the service may have acted on it. A refused connection, a
// name that did not resolve or a failed handshake sent nothing.
bool sentWhole(CURL* h, const HttpRequest& request, CURLcode rc) {
  switch (rc) {
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
      break;
    default:
      return false;
  }
  long head_bytes = 0;
  curl_off_t body_bytes = 0;
  curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &head_bytes);
  curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &body_bytes);
  bool has_body = request.method != "GET";
  return head_bytes > 0 &&
         (!has_body || body_bytes == static_cast<curl_off_t>(request.body.size()));
}

using CurlHeaders = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

CurlHeaders curlHeaders(const HttpRequest& request) {
  struct curl_slist* list = nullptr;
  for (const auto& [name, value] : request.headers) {
    list = curl_slist_append(list, curlHeaderLine(name, value).c_str());
  }
  list = curl_slist_append(list, ("Host: " + request.host).c_str());
  // A signed body goes at once; waiting for a 100 answer only adds a round trip.
  list = curl_slist_append(list, "Expect:");
  return CurlHeaders(list, curl_slist_free_all);
}

constexpr long kReceiveBufferBytes = 100L * 1024;

// The request, where the answer and its Retry-After go, and the transfer's safeguards.
void setTransfer(CURL* h, const HttpRequest& request, const CurlHeaders& headers, BodySink& sink,
                 HttpAnswer& heads, char* error) {
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collectHeader);
  sink.heads = &heads;
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  // A long list arrives in a few large reads rather than a read and a poll per 16 KiB
  // (libcurl's default); the curl command reads 100 KiB at a time too.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, abortOnStop);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  // The signature binds the host and some bodies carry the secret key: never follow a
  // redirect to another place.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (auto bundle = caBundleFromEnvironment()) {  // libcurl copies the text
    curl_easy_setopt(h, CURLOPT_CAINFO, bundle->c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
}

// `connect_status` gets a proxy's answer to the tunnel request even when the transfer failed,
// since a refused tunnel is a failed transfer.
platform::Result<HttpAnswer> curlSend(const HttpRequest& request, long& connect_status) {
  globalCurlInit();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return platform::Fail("cannot start an HTTP client");
  CurlHeaders headers = curlHeaders(request);
  char error[CURL_ERROR_SIZE] = {0};
  CURL* h = curl.get();
  BodySink sink;
  sink.handle = h;
  HttpAnswer answer;
  setTransfer(h, request, headers, sink, answer, error);

  if (request.timeout.count() > 0) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  }

  CURLcode rc = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &answer.connect_status);
  connect_status = answer.connect_status;
  if (rc != CURLE_OK) {
    std::string reason = error[0] != '\0' ? std::string(error) : curl_easy_strerror(rc);
    if (rc == CURLE_WRITE_ERROR && sink.size + CURL_MAX_WRITE_SIZE > kMaxAnswerBytes) {
      reason = fmt::format("answer larger than {} bytes", kMaxAnswerBytes);
    }
    platform::Error failure(fmt::format("{} \"{}\": {}", goMethod(request.method),
                                        platform::MaskUrlPasswords(request.url), reason),
                            kindOfTransferFailure(rc, request));
    if (sentWhole(h, request, rc)) failure.SentWithoutAnswer();
    return std::unexpected(std::move(failure));
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.body = sink.Join();
  return answer;
}

bool busyStatus(long status) { return status == 429 || (status >= 500 && status <= 599); }

// A gateway that gave up waiting for the service behind it: the service may have acted.
bool gatewayGaveUp(long status) { return status == 502 || status == 504; }

bool isStartAction(std::string_view action) {
  return std::ranges::any_of(datas::kJobEngines, [action](const datas::JobEngineFacts& engine) {
    return engine.actions.start == action;
  });
}

}  // namespace

platform::Error Client::JudgeUnanswered(std::string_view action, platform::Error error) const {
  // Asking again is harmless for every other action; a start asked again starts a second run.
  if (!isStartAction(action)) return error;
  // A refusal of the service's own was read and never reaches here: what is left came from
  // something in front of the service, or is a success nobody can read.
  bool unread = gatewayGaveUp(LastStatus) || (LastStatus >= 200 && LastStatus <= 299);
  if (unread) error.SentWithoutAnswer();
  return error;
}

std::string Client::GoText() const {
  std::string headers;
  for (const auto& [name, value] : Header) {
    if (!headers.empty()) headers += ' ';
    headers += name + ":" + value;
  }
  return fmt::format("&{{{} {} {} {} map[{}]}}", AccessKeyId, platform::Mask(AccessKeySecret),
                     RegionId, platform::MaskUrlPasswords(Endpoint), headers);
}

platform::Result<HttpRequest> Client::SignRequest(HttpRequest request) const {
  auto endpoint = parseEndpoint(request.url);
  if (!endpoint) return std::unexpected(endpoint.error());
  // Signed as sent: the canonical form is made from the escaped bytes libcurl passes on.
  request.url = endpoint->Url();
  request.host = endpoint->host;
  platform::HttpRequestToSign to_sign;
  to_sign.method = request.method;
  to_sign.path = endpoint->path;
  to_sign.query = endpoint->query.value_or("");
  to_sign.headers = request.headers;
  to_sign.host = request.host;
  platform::SigV4Credentials credentials{AccessKeyId, AccessKeySecret, RegionId, "qmx"};
  auto when = Now ? Now() : std::chrono::system_clock::now();
  auto signed_parts = platform::SignV4(to_sign, request.body, credentials, when);
  if (!signed_parts) {
    return platform::Fail("VpcClient sign aws v4 failed: " + signed_parts.error().Message());
  }
  request.headers.emplace_back("X-Amz-Date", signed_parts->amz_date);
  request.headers.emplace_back("Authorization", signed_parts->authorization);
  request.canonical_request = std::move(signed_parts->canonical_request);
  request.string_to_sign = std::move(signed_parts->string_to_sign);
  return request;
}

platform::Result<std::string> Client::SendRequest(const HttpRequest& request) const {
  LastRetryAfter.reset();
  if (DryRun) {
    logging::Infof("dry run: {} {} not sent", request.method,
                   platform::MaskUrlPasswords(request.url));
    if (!DryRun(request)) return platform::Fail("standard output is closed or failing");
    return platform::Fail("dry run: nothing was sent", platform::ErrorKind::kDryRun);
  }
  LastConnectStatus = 0;
  LastStatus = 0;
  LastDate.clear();
  auto answer = Send ? Send(request) : curlSend(request, LastConnectStatus);
  if (!answer) return std::unexpected(answer.error());
  LastStatus = answer->status;
  LastDate = answer->date;
  LastConnectStatus = answer->connect_status;
  if (!answer->retry_after.empty()) {
    LastRetryAfter =
        RetryAfterPause(answer->retry_after, Now ? Now() : std::chrono::system_clock::now());
  }
  if (request.busy_is_error && busyStatus(answer->status)) {
    return platform::Fail(fmt::format("the service answered HTTP {}", answer->status),
                          platform::ErrorKind::kTransient);
  }
  if (auto failure = ErrorStatusFailure(*answer)) return std::unexpected(*failure);
  return std::move(answer->body);
}

platform::Result<std::string> Client::CallApiBody(std::string_view method, std::string body,
                                                  const HeaderMap& header) {
  LastStatus = 0;  // a call that fails before it is sent has no answer to judge
  HttpRequest request;
  request.method = std::string(method);
  request.url = Endpoint;
  request.body = std::move(body);
  if (auto endpoint = parseEndpoint(Endpoint); !endpoint) return std::unexpected(endpoint.error());
  for (const auto& [name, value] : header) request.headers.emplace_back(name, value);
  if (auto bounded = Bound(request); !bounded) return std::unexpected(bounded.error());
  auto signed_request = SignRequest(std::move(request));
  if (!signed_request) return std::unexpected(signed_request.error());
  return SendRequest(*signed_request);
}

platform::Result<std::string> Client::SignedGet(
    std::string_view action, std::vector<std::pair<std::string, std::string>> query) {
  Header["Action"] = std::string(action);
  std::string url = Endpoint + "?" + platform::BuildQuery(std::move(query));
  logging::Debugf("requestURL: {}", platform::MaskUrlPasswords(url));
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  if (auto endpoint = parseEndpoint(url); !endpoint) return std::unexpected(endpoint.error());
  for (const auto& [name, value] : Header) request.headers.emplace_back(name, value);
  request.headers.emplace_back("Accept", "application/json");
  if (auto bounded = Bound(request); !bounded) return std::unexpected(bounded.error());
  auto signed_request = SignRequest(std::move(request));
  if (!signed_request) return std::unexpected(signed_request.error());
  return SendRequest(*signed_request);
}

platform::Status Client::Bound(HttpRequest& request) const {
  request.busy_is_error = Limits.busy_is_error;
  request.timeout = Limits.per_request;
  if (!Limits.deadline) return {};
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*Limits.deadline - SteadyClock::now());
  if (left.count() <= 0) {
    logging::Errorf("the time limit ran out before {} {}", request.method,
                    platform::MaskUrlPasswords(request.url));
    return platform::Fail("the time limit ran out", platform::ErrorKind::kDeadline);
  }
  if (request.timeout.count() == 0 || left <= request.timeout) {
    request.timeout = left;
    request.deadline = Limits.deadline;
  }
  return {};
}

std::optional<std::chrono::milliseconds> RetryAfterPause(
    std::string_view value, std::chrono::system_clock::time_point now) {
  if (value.empty()) return std::nullopt;
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    // Anything beyond a day is as good as a day: no caller waits that long.
    if (value.size() > 6) return std::chrono::hours(24);
    return std::chrono::seconds(platform::ParseInt(value).value);
  }
  std::tm when{};
  std::string text(value);
  const char* end = ::strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &when);
  if (end == nullptr || *end != '\0') return std::nullopt;
  auto at = std::chrono::system_clock::from_time_t(::timegm(&when));
  if (at <= now) return std::chrono::milliseconds(0);
  return std::min<std::chrono::milliseconds>(
      std::chrono::duration_cast<std::chrono::milliseconds>(at - now), std::chrono::hours(24));
}

std::optional<platform::Error> ErrorStatusFailure(const HttpAnswer& answer) {
  if (answer.status < 400 || IsNullAnswer(answer.body)) return std::nullopt;
  datas::AnswerHead head;
  if (!datas::Convert(answer.body, head) || head.Code != 0) return std::nullopt;
  // Busy answers may pass when asked again; the others will not.
  auto kind =
      busyStatus(answer.status) ? platform::ErrorKind::kTransient : platform::ErrorKind::kFinal;
  return platform::Error(fmt::format("the service answered HTTP {}, rsp body: {}", answer.status,
                                     ShownBody(answer.body)),
                         kind);
}

platform::Error ReportUndecodable(const std::string& body, const platform::Error& error) {
  std::string shown = ShownBody(body);
  logging::Errorf("convert body: {},  error: {}", shown, error.Message());
  // A cut or garbled answer may come out whole when asked again.
  return platform::Error("rsp body: " + shown, platform::ErrorKind::kTransient);
}

bool IsNullAnswer(std::string_view body) {
  constexpr std::string_view kBlanks = " \t\r\n";
  std::size_t first = body.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return false;
  std::size_t last = body.find_last_not_of(kBlanks);
  return body.substr(first, last - first + 1) == "null";
}

void ReportCallError(const platform::Error& error) {
  if (error.Kind() == platform::ErrorKind::kDryRun) return;
  logging::Errorf("call api error: {}", error.Message());
}

platform::Error ReportRefusal(std::int64_t code, const std::string& message) {
  logging::Errorf("result code: {}, message: {}", code, message);
  return platform::Error(message);
}

// Spark's job-run actions, from its row of the engine facts.
constexpr datas::RunActionNames kSparkActions = datas::FactsOf(datas::JobEngine::kSpark).actions;

platform::Result<datas::GetJobRunResponse> Client::StartJobRun(
    const datas::StartJobRunRequest& request) {
  return Call<datas::GetJobRunResponse>(kSparkActions.start, request);
}

platform::Result<datas::GetJobRunResponse> Client::GetJobRun(
    const datas::GetJobRunRequest& request) {
  return Call<datas::GetJobRunResponse>(kSparkActions.get, request);
}

platform::Result<datas::ListJobRunsResponse> Client::ListJobRuns(
    const datas::ListJobRunsRequest& request) {
  return Call<datas::ListJobRunsResponse>(kSparkActions.list, request);
}

platform::Result<datas::HttpResponse> Client::CancelJobRun(
    const datas::CancelJobRunRequest& request) {
  return Call<datas::HttpResponse>(kSparkActions.cancel, request);
}

platform::Result<std::string> Client::Logs(std::string_view action,
                                           const datas::SparkLogRequest& request) {
  return SignedGet(action, {{"Action", std::string(action)},
                            {"Version", std::string(kRequestVersion)},
                            {"Region", RegionId},
                            {"pod", request.PodName},
                            {"from", std::to_string(request.From)},
                            {"page", std::to_string(request.Page)},
                            {"size", std::to_string(request.Size)},
                            {"workspace_id", request.WorkspaceId}});
}

platform::Result<std::string> Client::GetClientVersion(std::string_view version) {
  constexpr std::string_view kAction = datas::FactsOf(datas::JobEngine::kSpark).version_action;
  return SignedGet(kAction, {{"Action", std::string(kAction)},
                             {"Version", std::string(kRequestVersion)},
                             {"Region", RegionId},
                             {"version", std::string(version)}});
}

platform::Result<std::shared_ptr<Client>> NewClient(const CumulaneConnection& connection) {
  HeaderMap header{
      {"Content-Type", "application/json"},
      {"X-Qzv-Product", "Cumulane-spark"},
      {"X-Qzv-Source", "qmx"},
      {"Version", std::string(kRequestVersion)},
      {"X-Qzv-Region", connection.Region},
  };
  auto request_id = platform::NewUuid();
  if (!request_id) return std::unexpected(request_id.error());
  header["X-Qzv-Request-Id"] = *request_id;

  auto client = std::make_shared<Client>();
  client->AccessKeyId = connection.AccessKeyId;
  client->AccessKeySecret = connection.AccessKeySecret;
  client->RegionId = connection.Region;
  client->Endpoint = connection.Endpoint;
  client->Header = std::move(header);
  logging::Infof("client: {}", client->GoText());
  return client;
}

}  // namespace utils
