// The doctor: each check a real probe of one thing a run needs, from the settings file to the
// service's clock; a check that could not run fails.
#include <curl/curl.h>
#include <fmt/format.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_actions.h"
#include "datas/common.h"
#include "datas/engines.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/json_reader.h"
#include "platform/mask_body.h"
#include "platform/strings.h"
#include "utils/client.h"
#include "utils/settings.h"

namespace app {
namespace {

// Ten seconds bound each curl probe and each service request on their own, so a whole run can take
// longer than this. The name lookup in checkDns does not use the limit.
constexpr long kProbeTimeoutMs = 10'000;
// Both limits are compared with a strict "greater than": a skew of exactly 5 minutes is still ok,
// and one of exactly 15 minutes is still a warning.
constexpr std::chrono::minutes kSkewWarn{5};
constexpr std::chrono::minutes kSkewFail{15};

// One line of the report. Failed compares the status as text, so a new check must spell "fail"
// exactly to affect the exit status.
struct Check {
  std::string name;
  std::string status;  // ok, warn or fail
  std::string detail;
};

// The detail of a check that was skipped because an earlier one failed; callers pair it with the
// status "fail".
std::string notRun(std::string_view why) { return "not checked: " + std::string(why); }

// Gathers the results in the order they are added, which is also the order of both output forms.
class Checks {
 public:
  void Add(std::string name, std::string status, std::string detail) {
    // The log line comes first because the next line moves the three strings away.
    logging::Infof("doctor: {} {}: {}", status, name, detail);
    list_.push_back({std::move(name), std::move(status), std::move(detail)});
  }
  // A warning does not count as a failure, so a run with warnings alone can still end with status
  // 0.
  bool Failed() const {
    for (const Check& check : list_) {
      if (check.status == "fail") return true;
    }
    return false;
  }
  std::string Text() const {
    std::string out;
    for (const Check& c : list_) out += fmt::format("{} {}: {}\n", c.status, c.name, c.detail);
    return out;
  }
  std::string Json() const {
    std::string out = "[";
    for (const Check& c : list_) {
      // The text starts as "[", so a size above 1 means an entry has already been written and a
      // comma is due. An empty list gives "[]".
      if (out.size() > 1) out += ',';
      // Details can hold paths, quotes and messages from other libraries, so each value goes
      // through JsonQuote.
      out += "{\"Check\":" + platform::JsonQuote(c.name) +
             ",\"Status\":" + platform::JsonQuote(c.status) +
             ",\"Detail\":" + platform::JsonQuote(c.detail) + "}";
    }
    return out + "]\n";
  }

 private:
  std::vector<Check> list_;
};

// The settings file and the appversion file, read and decoded as a run reads them.
bool checkFiles(Checks& checks, const utils::SettingsChoice& choice) {
  // Each step needs the result of the one before, so the first failure is recorded and ends the
  // function. False tells Doctor not to load the connection.
  if (auto usable = utils::CheckSettingsSources(choice); !usable) {
    checks.Add("settings", "fail", usable.error().Message());
    return false;
  }
  auto folder = utils::ChooseSettingsFolder(choice);
  if (!folder) {
    checks.Add("settings", "fail", folder.error().Message());
    return false;
  }
  // Without a folder there is no path to read, so both checks pass here and true lets Doctor go on
  // to load the connection.
  if (folder->none) {
    checks.Add("settings", "ok", "no settings file: the CUMULANE_* variables give the settings");
    checks.Add("appversion", "ok", "the client's own version " + choice.client_version);
    return true;
  }
  auto text = utils::ReadSettingsFile(folder->connection_path);
  // A read error is carried over into the decoded result, so one branch below reports both kinds
  // of failure.
  auto decoded = text ? utils::DecodeConnection(*text)
                      : platform::Result<utils::CumulaneConnection>(std::unexpected(text.error()));
  if (!decoded) {
    // The path is put before a decoding error only; the message of a read error is shown as it
    // stands.
    std::string where = text ? folder->connection_path + ": " : std::string();
    checks.Add("settings", "fail",
               fmt::format("{}{} ({})", where, decoded.error().Message(), folder->source));
    return false;
  }
  checks.Add("settings", "ok", fmt::format("{} ({})", folder->connection_path, folder->source));
  auto version = utils::ReadSettingsFile(folder->version_path);
  auto token = version ? utils::FirstToken(*version)
                       : platform::Result<std::string>(std::unexpected(version.error()));
  if (!token) {
    checks.Add("appversion", "fail", folder->version_path + ": " + token.error().Message());
    return false;
  }
  checks.Add("appversion", "ok", fmt::format("{} ({})", *token, folder->version_path));
  return true;
}

void checkKeysAndMode(Checks& checks, const utils::BaseClient& base) {
  const utils::CumulaneConnection& c = *base.Connection;
  if (c.AccessKeyId.empty() || c.AccessKeySecret.empty()) {
    checks.Add(
        "key-pair", "fail",
        fmt::format("{} is empty ({})", c.AccessKeyId.empty() ? "AccessKeyId" : "AccessKeySecret",
                    base.Origin.sources[c.AccessKeyId.empty() ? 0 : 1]));
  } else {
    checks.Add("key-pair", "ok",
               fmt::format("AccessKeyId {} ({}), AccessKeySecret ****** ({})", c.AccessKeyId,
                           base.Origin.sources[0], base.Origin.sources[1]));
  }
  const auto& mode = base.Origin.file_mode;
  const auto& folder_mode = base.Origin.folder_mode;
  const std::string& file = base.Origin.folder.connection_path;
  const std::string folder = std::filesystem::path(file).parent_path().string();
  if (!mode) {
    checks.Add("file-mode", "ok", "no settings file");
  } else if (utils::WritableByOthers(*mode)) {
    checks.Add("file-mode", "fail",
               fmt::format("{} is {:04o}: other users can change the settings (chmod go-w {})",
                           file, *mode, file));
  } else if (folder_mode && utils::WritableByOthers(*folder_mode)) {
    checks.Add("file-mode", "fail",
               fmt::format("{} is {:04o}: other users can replace {} (chmod go-w {})", folder,
                           *folder_mode, file, folder));
  } else if ((*mode & (S_IRGRP | S_IROTH)) != 0) {
    const std::string& path = base.Origin.folder.connection_path;
    checks.Add("file-mode", "warn",
               fmt::format("{} is {:04o}: other users can read the key pair (chmod 600 {})", path,
                           *mode, path));
  } else {
    checks.Add("file-mode", "ok", fmt::format("{:04o}", *mode));
  }
}

// Compares text only, without a lookup: another name that resolves to this machine is not treated
// as loopback.
bool loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

// Where the first hop goes: the proxy when one is in effect, else the endpoint.
struct Hop {
  // An IPv6 host is kept without brackets; checkNetwork adds them when it builds an address.
  std::string host;
  int port = 0;
  // Put in the dns and tcp details, so the reader sees whether the proxy or the endpoint was
  // probed.
  std::string what;
};

std::optional<Hop> checkEndpointAndProxy(Checks& checks, const std::string& endpoint) {
  auto parts = utils::SplitEndpoint(endpoint);
  const std::string shown = platform::MaskUrlPasswords(endpoint);
  if (!parts) {
    checks.Add("endpoint", "fail", fmt::format("\"{}\" is no http:// or https:// address", shown));
    checks.Add("proxy", "fail", notRun("no endpoint"));
    return std::nullopt;
  }
  if (parts->scheme == "http" && !loopback(parts->host)) {
    checks.Add("endpoint", "warn", shown + ": plain http, the requests travel unencrypted");
  } else {
    checks.Add("endpoint", "ok", shown);
  }
  Hop hop{parts->host, parts->port, "the endpoint"};
  std::string ignored;
  if (parts->scheme == "http" && utils::Variable("HTTP_PROXY") && !utils::Variable("http_proxy")) {
    ignored = "; HTTP_PROXY is set and ignored: only http_proxy counts for http";
  }
  auto proxy = utils::ProxyFor(endpoint);
  if (!proxy) {
    checks.Add("proxy", ignored.empty() ? "ok" : "warn", "none" + ignored);
    return hop;
  }
  auto proxy_parts = utils::SplitEndpoint(utils::Variable(proxy->variable).value_or(""));
  if (!proxy_parts) {
    checks.Add("proxy", "fail",
               fmt::format("{} (from {}) is no http:// or https:// address", proxy->shown,
                           proxy->variable));
    return std::nullopt;
  }
  checks.Add("proxy", ignored.empty() ? "ok" : "warn",
             fmt::format("{} (from {}){}", proxy->shown, proxy->variable, ignored));
  return Hop{proxy_parts->host, proxy_parts->port, "the proxy"};
}

bool checkDns(Checks& checks, const Hop& hop) {
  addrinfo hints{};
  // Without a socket type, getaddrinfo may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(hop.host.c_str(), nullptr, &hints, &found);
  if (rc != 0) {
    checks.Add("dns", "fail", fmt::format("{} ({}): {}", hop.host, hop.what, ::gai_strerror(rc)));
    return false;
  }
  std::string first;
  char text[NI_MAXHOST] = {0};
  // NI_NUMERICHOST gives the address as digits instead of looking up a name for it. The text must
  // be taken before the list is freed, and only the first address is shown.
  if (::getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST) == 0) {
    first = text;
  }
  ::freeaddrinfo(found);
  checks.Add("dns", "ok", fmt::format("{} ({}) is {}", hop.host, hop.what, first));
  return true;
}

using Curl = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// A connection only, no request: to the address given, through the environment's proxy when
// `proxied`.
std::string connectOnly(const std::string& url, bool proxied) {
  // The unique_ptr frees the handle on every return. An empty result means success, otherwise the
  // text says what failed.
  Curl curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return "cannot start an HTTP client";
  char error[CURL_ERROR_SIZE] = {0};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // curl stops once the connection is set up, which for https includes the TLS handshake and the
  // certificate check.
  curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kProbeTimeoutMs);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  // With either of these two checks off, a wrong certificate could pass and the tls result would
  // prove nothing.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // An empty proxy string makes curl ignore the proxy variables. Without it, the tcp probe of a
  // proxy could itself be sent through a proxy.
  if (!proxied) curl_easy_setopt(h, CURLOPT_PROXY, "");
  // The first variable that is set wins. libcurl does not read CURL_CA_BUNDLE by itself, and
  // clearing CAPATH keeps a default directory from adding more authorities. caSource must keep the
  // same order to name the right source.
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    if (auto bundle = utils::Variable(name)) {
      curl_easy_setopt(h, CURLOPT_CAINFO, bundle->c_str());
      curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
      break;
    }
  }
  CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_OK) return {};
  // The buffer has the more exact message; the general text for the code is used when curl left it
  // empty.
  return error[0] != '\0' ? std::string(error) : curl_easy_strerror(rc);
}

std::string caSource() {
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    if (auto bundle = utils::Variable(name)) return fmt::format("{} from {}", *bundle, name);
  }
  // With neither variable set, the defaults built into libcurl are reported, the bundle file
  // before the directory.
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info != nullptr && info->cainfo != nullptr)
    return std::string(info->cainfo) + ", the default";
  if (info != nullptr && info->capath != nullptr)
    return std::string(info->capath) + ", the default";
  return "the TLS library's default store";
}

void checkNetwork(Checks& checks, const std::string& endpoint, const std::optional<Hop>& hop) {
  bool reached = false;
  if (!hop) {
    checks.Add("dns", "fail", notRun("no address to look up"));
    checks.Add("tcp", "fail", notRun("no address to connect to"));
  } else if (!checkDns(checks, *hop)) {
    checks.Add("tcp", "fail", notRun("the name did not resolve"));
  } else {
    std::string host = hop->host.find(':') != std::string::npos ? "[" + hop->host + "]" : hop->host;
    // The http scheme keeps TLS out even on an https port, so this tests the TCP connection alone,
    // straight to the hop.
    std::string failure = connectOnly(fmt::format("http://{}:{}/", host, hop->port), false);
    reached = failure.empty();
    checks.Add("tcp", reached ? "ok" : "fail",
               reached ? fmt::format("connected to {}:{} ({})", hop->host, hop->port, hop->what)
                       : fmt::format("{}:{} ({}): {}", hop->host, hop->port, hop->what, failure));
  }
  auto parts = utils::SplitEndpoint(endpoint);
  // Tested before `reached`, so a plain http endpoint does not get a second failure here when tcp
  // has failed.
  if (parts && parts->scheme == "http") {
    checks.Add("tls", "ok", "not used: the endpoint is plain http");
  } else if (!reached) {
    checks.Add("tls", "fail", notRun("no connection"));
  } else {
    // A new connection to the endpoint itself, through the proxy if one applies. A proxy that
    // accepts connections but cannot reach the endpoint therefore shows up here and not under tcp.
    std::string failure = connectOnly(endpoint, true);
    checks.Add("tls", failure.empty() ? "ok" : "fail",
               failure.empty() ? "verified " + parts->host + " (CA: " + caSource() + ")"
                               : failure + " (CA: " + caSource() + ")");
  }
}

std::optional<std::chrono::system_clock::time_point> httpDate(const std::string& text) {
  std::tm when{};
  const char* end = ::strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &when);
  // The whole text must match; anything left after "GMT" makes the date unreadable.
  if (end == nullptr || *end != '\0') return std::nullopt;
  // timegm reads the fields as UTC; mktime would shift the result by the local time zone.
  return std::chrono::system_clock::from_time_t(::timegm(&when));
}

// Minutes and seconds while they read at a glance; hours, then days beyond.
std::string spoken(std::chrono::seconds skew) {
  auto s = std::abs(skew.count());
  constexpr long long kHour = 3600, kDay = 24 * kHour;
  if (s >= kDay) return s / kDay == 1 ? "1 day" : fmt::format("{} days", s / kDay);
  if (s >= kHour) return fmt::format("{}h{}m", s / kHour, s % kHour / 60);
  return fmt::format("{}m{}s", s / 60, s % 60);
}

// Whether an answer has the service's shape: an object whose Code is 0 and whose Data is an
// object. Anything can answer 200 to a POST (a portal, a stub, a wrong host behind a proxy).
bool serviceShaped(std::string_view body) {
  platform::JsonReader reader(body);
  if (reader.Peek() != platform::JsonReader::Kind::kObject) return false;
  bool code_zero = false, data_object = false;
  reader.BeginObject();
  std::string_view key;
  while (reader.NextMember(key)) {
    if (platform::EqualFold(key, "Code") && reader.Peek() == platform::JsonReader::Kind::kNumber) {
      std::int64_t code = -1;
      reader.ReadInt64(code, nullptr);
      code_zero = code == 0;
    } else if (platform::EqualFold(key, "Data")) {
      data_object = reader.Peek() == platform::JsonReader::Kind::kObject;
      reader.Skip();
    } else {
      reader.Skip();
    }
  }
  return reader.Finish().has_value() && code_zero && data_object;
}

// The signed call: refused (a non-zero Code, an error status), answered by the service, or
// answered by something else.
void judgeAuth(Checks& checks, const utils::Client& client,
               const platform::Result<std::string>& body) {
  constexpr std::string_view kCall = "a signed ListJobRuns";
  if (!body) {
    checks.Add("auth", "fail", fmt::format("{} was refused: {}", kCall, body.error().Message()));
    return;
  }
  datas::AnswerHead head;
  if (datas::Convert(*body, head) && head.Code != 0) {
    checks.Add("auth", "fail",
               fmt::format("{} was refused: {}", kCall, utils::ShownBody(head.Message)));
  } else if (client.LastStatus >= 400) {
    checks.Add(
        "auth", "fail",
        fmt::format("{} was refused: the service answered HTTP {}", kCall, client.LastStatus));
  } else if (serviceShaped(*body)) {
    checks.Add("auth", "ok", fmt::format("{} was accepted", kCall));
  } else {
    checks.Add("auth", "warn", "the answer does not look like the service's");
  }
}

// One signed read-only call (a list of one run), and the service's clock from its answer.
void checkServiceCall(Checks& checks, utils::BaseClient& base) {
  utils::Client& client = *base.Client;
  client.Limits.per_request = std::chrono::milliseconds(kProbeTimeoutMs);
  datas::ListJobRunsRequest request;
  request.WorkspaceId = base.Connection->WorkspaceId;
  request.MaxResults = 1;
  // The Date header counts whole seconds: the moment of sending is counted the same way.
  const auto sent = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  judgeAuth(checks, client,
            client.Post(datas::FactsOf(datas::JobEngine::kSpark).actions.list, request));
  if (client.LastStatus == 0) {
    checks.Add("clock", "fail", notRun("no answer from the service"));
    return;
  }
  auto date = httpDate(client.LastDate);
  if (!date) {
    checks.Add("clock", "fail",
               client.LastDate.empty()
                   ? "the answer has no Date header"
                   : "the answer's Date header is unreadable: " + client.LastDate);
    return;
  }
  auto skew = std::chrono::duration_cast<std::chrono::seconds>(*date - sent);
  auto size = std::chrono::abs(skew);
  std::string detail = size < std::chrono::seconds(2)
                           ? "the service's clock agrees with this machine's"
                           : fmt::format("the service's clock is {} {} this machine's",
                                         spoken(skew), skew.count() > 0 ? "ahead of" : "behind");
  std::string status = size > kSkewFail ? "fail" : size > kSkewWarn ? "warn" : "ok";
  checks.Add("clock", status, detail);
}

}  // namespace

int Doctor(const utils::SettingsChoice& choice, bool json) {
  Checks checks;
  checks.Add("client", "ok", "cumulane-submit " + choice.client_version);
  utils::BaseClient base;
  bool files = checkFiles(checks, choice);
  bool loaded = files && base.LoadConnection(choice).has_value();
  if (!loaded) {
    for (const char* name :
         {"key-pair", "file-mode", "endpoint", "proxy", "dns", "tcp", "tls", "auth", "clock"}) {
      checks.Add(name, "fail", notRun("the settings could not be read"));
    }
  } else {
    checkKeysAndMode(checks, base);
    auto hop = checkEndpointAndProxy(checks, base.Connection->Endpoint);
    checkNetwork(checks, base.Connection->Endpoint, hop);
    checkServiceCall(checks, base);
  }
  std::string out = json ? checks.Json() : checks.Text();
  bool written = platform::console::WriteAll(STDOUT_FILENO, out);
  return written && !checks.Failed() ? 0 : 1;
}

}  // namespace app
