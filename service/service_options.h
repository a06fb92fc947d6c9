// The command line of cumulane-service: where to listen, plain or with TLS, which key pair
// and region to accept, how fast runs and driver logs move, and the faults to inject.
// Header-only so the unit tests can exercise it without the HTTP server.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datas/engines.h"
#include "platform/error.h"
#include "platform/joined_text.h"
#include "platform/strings.h"
#include "service/admin_switches.h"
#include "service/faults.h"
#include "service/limits.h"

namespace service {

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string conf_dir;
  std::string access_key_id;
  std::string access_key_secret;
  std::string region;
  std::string workspace_id;  // the workspace preloaded runs belong to
  std::int64_t state_interval_ms = 2000;
  std::int64_t log_lines_per_second = 5;
  std::int64_t log_poll_ms = 1000;  // the log grows in batches this far apart
  std::int64_t preload_runs = 0;
  std::int64_t preload_log_lines = 0;
  std::string latest_client_version = "1.2.0";
  std::string tls_cert;  // PEM certificate chain; with tls_key the service speaks https
  std::string tls_key;
  std::vector<std::pair<std::string, Fault>> faults;
  std::int64_t max_connections = kMaxConnections;
  std::int64_t max_connections_per_client = kMaxConnectionsPerClient;
  std::int64_t clock_offset_s = 0;  // the service's clock, ahead (or behind) this machine's
  std::string profile;              // the settings folder a client's --profile names
};

inline constexpr std::string_view kUsage =
    "usage: cumulane-service --listen HOST:PORT [--conf-dir DIR]\n"
    "         [--access-key-id ID --access-key-secret SECRET --region REGION]\n"
    "         [--workspace-id ID] [--state-interval-ms N] [--log-lines-per-second N]\n"
    "         [--log-poll-ms N] [--preload-runs N] [--preload-log-lines N]\n"
    "         [--latest-client-version V] [--fault ACTION=MODE[:CODE[:MESSAGE]]]...\n"
    "         [--tls-cert FILE --tls-key FILE]\n"
    "         [--max-connections N] [--max-connections-per-client N]\n"
    "         [--clock-offset-s N] [--profile NAME]\n";

// What a fault mode takes after its name in --fault, and what it does. Every mode has its
// words here: a mode without them does not compile (the switch names every mode), and so
// cannot be missing from --help.
struct FaultModeText {
  std::string_view arguments;
  std::string_view help;  // a newline starts a line of its own, in the same column
};

namespace detail {
inline constexpr std::string_view kLogAction = datas::FactsOf(datas::JobEngine::kSpark).log_action;
inline constexpr std::string_view kPreviousPageWords = ": the page before the one asked for";
inline constexpr std::string_view kPreviousPageHelp =
    platform::kJoined<kLogAction, kPreviousPageWords>;
}  // namespace detail

inline constexpr FaultModeText FaultModeHelp(FaultMode mode) {
  switch (mode) {
    case FaultMode::kCode:
      return {":CODE[:MESSAGE]", "an answer with that Code and Message"};
    case FaultMode::kHtml500:
      return {"", "HTTP 500 with an HTML page"};
    case FaultMode::kTruncated:
      return {"", "the first half of the real answer's body"};
    case FaultMode::kWrongType:
      return {"", "the real answer with its Code as a string"};
    case FaultMode::kClose:
      return {"", "the connection dropped instead of the answer"};
    case FaultMode::kDelay:
      return {":MS", "the real answer after MS milliseconds (up to 600000)"};
    case FaultMode::kSecretBody:
      return {"", "a cut body holding secret values"};
    case FaultMode::kNull:
      return {"", "the body null"};
    case FaultMode::kStatus:
      return {":CODE[:MESSAGE]",
              "HTTP status CODE (400 to 599) under a body that claims\n"
              "success, its Message \"service busy\" unless given"};
    case FaultMode::kGateway:
      return {":CODE[:MESSAGE]",
              "HTTP status CODE (400 to 599) with a gateway's body, which\n"
              "has no Code: {\"message\":\"Too Many Requests\"} on a 429,\n"
              "\"Bad Gateway\" on a 502, \"Gateway Timeout\" on a 504, else\n"
              "\"Service Unavailable\", or MESSAGE when given"};
    case FaultMode::kHtml200:
      return {"", "after acting: an HTML page with status 200"};
    case FaultMode::kGarbled:
      return {"",
              "after acting: the real answer behind a status line that\n"
              "is not HTTP, then the connection closed"};
    case FaultMode::kListLag:
      return {":MS",
              "on a list action: the runs submitted in the last MS\n"
              "milliseconds (up to 600000) are left out of the answer and\n"
              "its TotalCount, as a lagging index leaves them"};
    case FaultMode::kOtherRun:
      return {"", "the real answer, about jr-other in state Succeeded"};
    case FaultMode::kPreviousPage:
      return {"", detail::kPreviousPageHelp};
  }
  return {};
}

namespace detail {

// The options, as --help explains them after the usage.
inline constexpr std::string_view kHelpOptions =
    "\n"
    "The local stand-in for the job service: answers cumulane-submit on a loopback address,\n"
    "checks every request's signature, keeps runs, volumes and sync jobs in memory, and\n"
    "serves until SIGINT or SIGTERM. Every option takes a value: --option VALUE or\n"
    "--option=VALUE.\n"
    "\n"
    "Options:\n"
    "  --listen HOST:PORT              where to listen (required): 127.x.y.z, [::1] or\n"
    "                                  localhost; port 0 picks a free port\n"
    "  --conf-dir DIR                  read the key pair, region and workspace from\n"
    "                                  DIR/connection.properties (options win over it)\n"
    "  --access-key-id ID              the key pair and region whose signatures are\n"
    "  --access-key-secret SECRET      accepted; needed unless --conf-dir gives them\n"
    "  --region REGION\n"
    "  --workspace-id ID               the workspace of preloaded runs (default: default)\n"
    "  --state-interval-ms N           how long a run stays in each state (default 2000)\n"
    "  --log-lines-per-second N        how fast a driver log grows (default 5)\n"
    "  --log-poll-ms N                 how far apart the log grows in batches (default 1000)\n"
    "  --preload-runs N                runs present from the start (default 0)\n"
    "  --preload-log-lines N           lines each preloaded driver log starts with (default 0)\n"
    "  --latest-client-version V       what the version check answers (default 1.2.0)\n"
    "  --fault ACTION=MODE[:CODE[:MESSAGE]]\n"
    "                                  make the answers to an API action (* for every one)\n"
    "                                  go wrong, until cleared; repeatable. MODE: one of\n"
    "                                  the fault modes below\n"
    "  --tls-cert FILE                 a PEM certificate chain and its key: serve https\n"
    "  --tls-key FILE\n"
    "  --max-connections N             connections served at once (default 256); one more\n"
    "                                  is answered 503 without being read\n"
    "  --max-connections-per-client N  connections served at once from one address\n"
    "                                  (default 128)\n"
    "  --clock-offset-s N              set the service's clock N seconds ahead (negative:\n"
    "                                  behind) of this machine's, for its Date header and\n"
    "                                  the signature's date check (default 0)\n"
    "  --profile NAME                  as --conf-dir with the client's profile folder\n"
    "                                  ${XDG_CONFIG_HOME:-$HOME/.config}/cumulane/NAME; without\n"
    "                                  either, CUMULANE_CONFIG_DIR, then SPARK_CONF_DIR\n"
    "  -h, --help                      print this help and exit\n";

// "  NAME   first line\n" with the help's further lines under its first.
inline std::string helpItem(std::string_view name, std::string_view help) {
  constexpr std::size_t kColumn = 29;
  std::string text = "  " + std::string(name);
  text += text.size() < kColumn ? std::string(kColumn - text.size(), ' ') : std::string(" ");
  for (char c : help) {
    text += c;
    if (c == '\n') text += std::string(kColumn, ' ');
  }
  return text + "\n";
}

}  // namespace detail

// What --help prints after the usage: every option, every fault mode and every admin
// switch, the last two from their tables.
inline std::string HelpText() {
  std::string text(detail::kHelpOptions);
  text +=
      "\n"
      "Fault modes (--fault ACTION=MODE..., or the \"mode\" of POST /admin/fault, which takes\n"
      "the numbers as \"code\" and \"delay_ms\"):\n";
  for (const FaultModeName& mode : kFaultModes) {
    FaultModeText words = FaultModeHelp(mode.mode);
    text += detail::helpItem(std::string(mode.name) + std::string(words.arguments), words.help);
  }
  text +=
      "\n"
      "Admin switches (no signature; loopback Host only, no foreign Origin, POST bodies of type\n"
      "application/json; 400 with the reason for a bad body, an unknown key or action):\n";
  for (const AdminSwitch& s : kAdminSwitches) {
    text += detail::helpItem(fmt::format("{:<4} {}", s.method, s.path), s.help);
  }
  text += "Pages for a browser: /ui/ (the runs) and /ui/RUN-ID (one run).\n";
  return text;
}

// True for the addresses only this machine can reach: 127.0.0.0/8, ::1 and localhost.
inline bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  auto parts = platform::Split(host, '.');
  if (parts.size() != 4 || parts[0] != "127") return false;
  for (const auto& part : parts) {
    if (part.empty() || part.size() > 3) return false;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
    if (std::stoi(part) > 255) return false;
  }
  return true;
}

// "127.0.0.1:8080", "[::1]:0" or "localhost:9000"; localhost binds the IPv4 loopback.
inline platform::Result<std::pair<std::string, int>> ParseListen(std::string_view text) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    return platform::Fail(fmt::format("--listen wants HOST:PORT, got \"{}\"", text));
  }
  std::string host(text.substr(0, colon));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  auto port = platform::ParseInt(text.substr(colon + 1));
  if (!port.ok || port.value < 0 || port.value > 65535) {
    return platform::Fail(fmt::format("--listen: bad port \"{}\"", text.substr(colon + 1)));
  }
  if (!IsLoopbackHost(host)) {
    return platform::Fail(fmt::format(
        "--listen: {} is not a loopback address (use 127.0.0.1, ::1 or localhost)", host));
  }
  if (host == "localhost") host = "127.0.0.1";
  return std::pair{host, static_cast<int>(port.value)};
}

namespace detail {

inline platform::Result<std::int64_t> InRange(std::string_view flag, std::string_view text,
                                              std::int64_t min, std::int64_t max) {
  auto n = platform::ParseInt(text);
  if (!n.ok || n.value < min || n.value > max) {
    return platform::Fail(
        fmt::format("{} wants a whole number from {} to {}, got \"{}\"", flag, min, max, text));
  }
  return n.value;
}

// Flags whose value is a bounded count; the bounds keep the time arithmetic far from
// overflow, and the connections within what one process's threads and descriptors allow.
struct CountFlag {
  std::string_view name;
  std::int64_t Options::*field;
  std::int64_t min;
  std::int64_t max;
};
inline constexpr CountFlag kCountFlags[] = {
    {"--state-interval-ms", &Options::state_interval_ms, 0, 86'400'000},
    {"--log-lines-per-second", &Options::log_lines_per_second, 0, 1'000'000},
    {"--log-poll-ms", &Options::log_poll_ms, 0, 3'600'000},
    {"--preload-runs", &Options::preload_runs, 0, 1'000'000},
    {"--preload-log-lines", &Options::preload_log_lines, 0, 1'000'000'000},
    {"--max-connections", &Options::max_connections, 1, 4096},
    {"--max-connections-per-client", &Options::max_connections_per_client, 1, 4096},
    {"--clock-offset-s", &Options::clock_offset_s, -86'400 * 366, 86'400 * 366},
};

struct TextFlag {
  std::string_view name;
  std::string Options::*field;
};
inline constexpr TextFlag kTextFlags[] = {
    {"--conf-dir", &Options::conf_dir},
    {"--profile", &Options::profile},
    {"--access-key-id", &Options::access_key_id},
    {"--access-key-secret", &Options::access_key_secret},
    {"--region", &Options::region},
    {"--workspace-id", &Options::workspace_id},
    {"--latest-client-version", &Options::latest_client_version},
    {"--tls-cert", &Options::tls_cert},
    {"--tls-key", &Options::tls_key},
};

inline platform::Status ApplyFlag(Options& options, std::string_view flag, std::string_view value) {
  if (flag == "--listen") {
    auto listen = ParseListen(value);
    if (!listen) return std::unexpected(listen.error());
    options.host = listen->first;
    options.port = listen->second;
    return {};
  }
  if (flag == "--fault") {
    auto fault = ParseFaultFlag(value);
    if (!fault) return std::unexpected(fault.error());
    options.faults.push_back(std::move(*fault));
    return {};
  }
  for (const auto& f : kTextFlags) {
    if (f.name == flag) {
      options.*f.field = std::string(value);
      return {};
    }
  }
  for (const auto& f : kCountFlags) {
    if (f.name == flag) {
      auto n = InRange(flag, value, f.min, f.max);
      if (!n) return std::unexpected(n.error());
      options.*f.field = *n;
      return {};
    }
  }
  return platform::Fail(fmt::format("unknown flag {}", flag));
}

}  // namespace detail

// Reads the arguments after the program name; both "--flag value" and "--flag=value".
// The key pair may still be missing here: it can come from the configuration directory.
inline platform::Result<Options> ParseOptions(std::span<const std::string> args) {
  Options options;
  bool listen_seen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (!arg.starts_with("--")) return platform::Fail(fmt::format("unexpected argument {}", arg));
    std::string_view flag = arg;
    std::optional<std::string_view> value;
    if (auto eq = arg.find('='); eq != std::string_view::npos) {
      flag = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    }
    if (!value) return platform::Fail(fmt::format("{} needs a value", flag));
    if (auto applied = detail::ApplyFlag(options, flag, *value); !applied) {
      return std::unexpected(applied.error());
    }
    listen_seen = listen_seen || flag == "--listen";
  }
  if (!listen_seen) return platform::Fail("--listen HOST:PORT is required");
  if (options.tls_cert.empty() != options.tls_key.empty()) {
    return platform::Fail("--tls-cert and --tls-key go together");
  }
  if (options.state_interval_ms == 0) options.state_interval_ms = 1;
  if (options.log_poll_ms == 0) options.log_poll_ms = 1;
  return options;
}

// After the configuration directory has been read: the service cannot check signatures
// without a complete key pair and region.
inline platform::Status CheckCredentials(const Options& options) {
  if (options.access_key_id.empty() || options.access_key_secret.empty() ||
      options.region.empty()) {
    return platform::Fail(
        "an access key id, an access key secret and a region are required "
        "(--conf-dir DIR or --access-key-id, --access-key-secret and --region)");
  }
  return {};
}

}  // namespace service
