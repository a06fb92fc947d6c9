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

#include "faults.h"
#include "platform/error.h"
#include "platform/strings.h"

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
};

inline constexpr std::string_view kUsage =
    "usage: cumulane-service --listen HOST:PORT [--conf-dir DIR]\n"
    "         [--access-key-id ID --access-key-secret SECRET --region REGION]\n"
    "         [--workspace-id ID] [--state-interval-ms N] [--log-lines-per-second N]\n"
    "         [--log-poll-ms N] [--preload-runs N] [--preload-log-lines N]\n"
    "         [--latest-client-version V] [--fault ACTION=MODE[:CODE[:MESSAGE]]]...\n"
    "         [--tls-cert FILE --tls-key FILE]\n";

// True for the addresses only this machine can reach: 127.0.0.0/8, ::1 and localhost.
inline bool IsLoopbackHost(std::string_view host) {
  // The comparison is with the bare text, so ParseListen takes the brackets off first. Other
  // spellings of the IPv6 loopback, such as 0:0:0:0:0:0:0:1, are refused.
  if (host == "localhost" || host == "::1") return true;
  auto parts = platform::Split(host, '.');
  // Short forms fail here: "127.1" has two parts, not four.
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
  // The last colon is the separator, since an IPv6 host has colons of its own: "[::1]:0" splits
  // into "[::1]" and "0".
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    return platform::Fail(fmt::format("--listen wants HOST:PORT, got \"{}\"", text));
  }
  std::string host(text.substr(0, colon));
  // The size test comes first because front() and back() need a non-empty string, and ":8080"
  // leaves the host empty. "[::1]" has five characters, so the three from index 1 on, "::1",
  // remain.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  auto port = platform::ParseInt(text.substr(colon + 1));
  // The range is checked on the wide value, before the cast to int at the end could change it.
  if (!port.ok || port.value < 0 || port.value > 65535) {
    return platform::Fail(fmt::format("--listen: bad port \"{}\"", text.substr(colon + 1)));
  }
  // An empty host is refused here too, so ":8080" is an error and does not mean every interface.
  if (!IsLoopbackHost(host)) {
    return platform::Fail(fmt::format(
        "--listen: {} is not a loopback address (use 127.0.0.1, ::1 or localhost)", host));
  }
  // Done after the loopback check, so the host handed on is a numeric address and needs no name
  // lookup.
  if (host == "localhost") host = "127.0.0.1";
  return std::pair{host, static_cast<int>(port.value)};
}

namespace detail {

inline platform::Result<std::int64_t> NonNegative(std::string_view flag, std::string_view text,
                                                  std::int64_t max) {
  auto n = platform::ParseInt(text);
  if (!n.ok || n.value < 0 || n.value > max) {
    return platform::Fail(
        fmt::format("{} wants a whole number from 0 to {}, got \"{}\"", flag, max, text));
  }
  return n.value;
}

// Flags whose value is a bounded count; the bounds keep the time arithmetic far from
// overflow.
struct CountFlag {
  std::string_view name;
  std::int64_t Options::*field;
  std::int64_t max;
};
inline constexpr CountFlag kCountFlags[] = {
    {"--state-interval-ms", &Options::state_interval_ms, 86'400'000},
    {"--log-lines-per-second", &Options::log_lines_per_second, 1'000'000},
    {"--log-poll-ms", &Options::log_poll_ms, 3'600'000},
    {"--preload-runs", &Options::preload_runs, 1'000'000},
    {"--preload-log-lines", &Options::preload_log_lines, 1'000'000'000},
};

struct TextFlag {
  std::string_view name;
  std::string Options::*field;
};
inline constexpr TextFlag kTextFlags[] = {
    {"--conf-dir", &Options::conf_dir},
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
      auto n = NonNegative(flag, value, f.max);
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
  // Needed because the default host and port cannot be told apart from given ones.
  bool listen_seen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Values in the "--flag value" form are consumed further down, so what arrives here without
    // dashes belongs to no flag.
    if (!arg.starts_with("--")) return platform::Fail(fmt::format("unexpected argument {}", arg));
    std::string_view flag = arg;
    std::optional<std::string_view> value;
    // Only the first equals sign splits, so "--fault=ACTION=MODE" gives the flag "--fault" and the
    // value "ACTION=MODE".
    if (auto eq = arg.find('='); eq != std::string_view::npos) {
      flag = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, which lets "--clock-offset-s -60" work.
      // The increment keeps the loop from reading it again as a flag.
      value = args[++i];
    }
    // Reached without a value only by a last argument that has no equals sign; "--region=" has a
    // value, an empty one.
    if (!value) return platform::Fail(fmt::format("{} needs a value", flag));
    if (auto applied = detail::ApplyFlag(options, flag, *value); !applied) {
      return std::unexpected(applied.error());
    }
    listen_seen = listen_seen || flag == "--listen";
  }
  if (!listen_seen) return platform::Fail("--listen HOST:PORT is required");
  // Checked after the loop so the two flags may come in either order; the test is true when
  // exactly one of them is empty.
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
  // The region is required like the key pair, with no default to fall back on, unlike the
  // workspace.
  if (options.access_key_id.empty() || options.access_key_secret.empty() ||
      options.region.empty()) {
    return platform::Fail(
        "an access key id, an access key secret and a region are required "
        "(--conf-dir DIR or --access-key-id, --access-key-secret and --region)");
  }
  return {};
}

}  // namespace service
