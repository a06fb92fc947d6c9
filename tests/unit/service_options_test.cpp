#include "../../service/service_options.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../../service/router.h"
#include "test_support.h"

namespace service {
namespace {

TEST(ServiceOptions, ReadsEveryFlagInBothForms) {
  // The list mixes the two spellings on purpose: a flag followed by its value as the next
  // argument, and a flag joined to its value by an equals sign.
  std::vector<std::string> args = {"--listen",
                                   "127.0.0.1:8080",
                                   "--access-key-id=AK",
                                   "--access-key-secret",
                                   "SK",
                                   "--region=r1",
                                   "--state-interval-ms",
                                   "50",
                                   "--log-lines-per-second=7",
                                   "--preload-runs",
                                   "3",
                                   "--fault",
                                   "GetJobRun=code:5001:boom: again",
                                   "--tls-cert=server.pem",
                                   "--tls-key",
                                   "server.key",
                                   "--max-connections=9",
                                   "--max-connections-per-client",
                                   "4"};
  auto options = ParseOptions(args);
  ASSERT_TRUE(options) << options.error().Message();
  EXPECT_EQ(options->host, "127.0.0.1");
  EXPECT_EQ(options->port, 8080);
  EXPECT_EQ(options->access_key_id, "AK");
  EXPECT_EQ(options->access_key_secret, "SK");
  EXPECT_EQ(options->region, "r1");
  EXPECT_EQ(options->state_interval_ms, 50);
  EXPECT_EQ(options->log_lines_per_second, 7);
  EXPECT_EQ(options->preload_runs, 3);
  ASSERT_EQ(options->faults.size(), 1u);
  EXPECT_EQ(options->faults[0].first, "GetJobRun");
  EXPECT_EQ(options->faults[0].second.code, 5001);
  // The fault text splits at its first separators only: GetJobRun, then code, then 5001, and the
  // rest is the message, so the colon inside "boom: again" survives.
  EXPECT_EQ(options->faults[0].second.message, "boom: again");
  EXPECT_EQ(options->tls_cert, "server.pem");
  EXPECT_EQ(options->tls_key, "server.key");
  EXPECT_EQ(options->max_connections, 9);
  EXPECT_EQ(options->max_connections_per_client, 4);
  EXPECT_TRUE(CheckCredentials(*options));
}

TEST(ServiceOptions, ListenAcceptsOnlyLoopback) {
  struct Case {
    std::string listen;
    bool ok;
    std::string host;
  } cases[] = {
      {"127.0.0.1:0", true, "127.0.0.1"},  {"127.1.2.3:9", true, "127.1.2.3"},
      {"localhost:80", true, "127.0.0.1"}, {"[::1]:0", true, "::1"},
      {"0.0.0.0:80", false, ""},           {"10.0.0.1:80", false, ""},
      {"127.0.0.256:80", false, ""},       {"127.0.0:80", false, ""},
      {"example.com:80", false, ""},       {"127.0.0.1:65536", false, ""},
      {"127.0.0.1:-1", false, ""},         {"127.0.0.1", false, ""},
  };
  for (const auto& c : cases) {
    auto listen = ParseListen(c.listen);
    EXPECT_EQ(listen.has_value(), c.ok) << c.listen;
    if (listen && c.ok) {
      EXPECT_EQ(listen->first, c.host) << c.listen;
    }
  }
}

TEST(ServiceOptions, RejectsBadCommandLinesWithClearMessages) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "--listen HOST:PORT is required"},
      {{"--listen"}, "--listen needs a value"},
      {{"--listen", "127.0.0.1:0", "stray"}, "unexpected argument stray"},
      {{"--listen", "127.0.0.1:0", "--bogus", "1"}, "unknown flag --bogus"},
      {{"--listen", "127.0.0.1:0", "--preload-runs", "-1"},
       "--preload-runs wants a whole number from 0 to 1000000, got \"-1\""},
      {{"--listen", "127.0.0.1:0", "--log-poll-ms", "x"},
       "--log-poll-ms wants a whole number from 0 to 3600000, got \"x\""},
      {{"--listen", "127.0.0.1:0", "--max-connections", "0"},
       "--max-connections wants a whole number from 1 to 4096, got \"0\""},
      {{"--listen", "8.8.8.8:53"},
       "--listen: 8.8.8.8 is not a loopback address (use 127.0.0.1, ::1 or localhost)"},
      {{"--listen", "127.0.0.1:0", "--fault", "GetJobRun=explode"},
       "--fault: unknown mode \"explode\""},
      {{"--listen", "127.0.0.1:0", "--tls-cert", "server.pem"},
       "--tls-cert and --tls-key go together"},
      {{"--listen", "127.0.0.1:0", "--tls-key=server.key"}, "--tls-cert and --tls-key go together"},
  };
  for (const auto& c : cases) {
    auto options = ParseOptions(c.args);
    // Stops the test if parsing succeeds, because error() is read on the next line and only a
    // failed result holds one.
    ASSERT_FALSE(options) << c.message;
    EXPECT_EQ(options.error().Message(), c.message);
  }
}

// The help names every option the command line reads, every fault mode and every admin
// switch.
TEST(ServiceOptions, HelpExplainsEveryOptionModeAndSwitch) {
  const std::string help = HelpText();
  EXPECT_NE(help.find("\n  -h, --help "), std::string::npos);
  std::vector<std::string_view> names = {"--listen", "--fault"};
  for (const auto& flag : detail::kTextFlags) names.push_back(flag.name);
  for (const auto& flag : detail::kCountFlags) names.push_back(flag.name);
  for (std::string_view name : names) {
    EXPECT_NE(help.find(fmt::format("\n  {} ", name)), std::string::npos) << name;
    EXPECT_NE(kUsage.find(name), std::string_view::npos) << name;
  }
  for (const FaultModeName& mode : kFaultModes) {
    const FaultModeText words = FaultModeHelp(mode.mode);
    EXPECT_FALSE(words.help.empty()) << mode.name;
    EXPECT_NE(help.find(fmt::format("\n  {}{} ", mode.name, words.arguments)), std::string::npos)
        << mode.name;
  }
  for (const AdminSwitch& s : kAdminSwitches) {
    EXPECT_NE(help.find(fmt::format("\n  {:<4} {} ", s.method, s.path)), std::string::npos)
        << s.path;
  }
  // A continued description keeps to its column.
  EXPECT_NE(help.find("\n  gateway:CODE[:MESSAGE]     HTTP status CODE (400 to 599) with a "
                      "gateway's body, which\n                             has no Code: "),
            std::string::npos)
      << help;
}

// Every admin path the server takes has its row, and every row is a path the server takes.
TEST(ServiceOptions, AdminSwitchRowsAreTheServedPaths) {
  std::set<std::pair<std::string_view, std::string_view>> served, described;
  for (std::string_view path : kGetPaths) {
    if (path.starts_with("/admin/")) served.emplace("GET", path);
  }
  for (std::string_view path : kPostPaths) {
    if (path.starts_with("/admin/")) served.emplace("POST", path);
  }
  for (const AdminSwitch& s : kAdminSwitches) {
    EXPECT_TRUE(described.emplace(s.method, s.path).second) << s.path << " twice";
  }
  EXPECT_EQ(served, described);
}

// The manual page names every fault mode and every admin switch too.
TEST(ServiceOptions, ManualNamesEveryModeAndSwitch) {
  std::string page = test_support::ReadText(std::filesystem::path(CUMULANE_SOURCE_DIR) /
                                            "docs/cumulane-service.1.in");
  ASSERT_FALSE(page.empty());
  // The page writes a hyphen as "\-".
  std::string text;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page.compare(i, 2, "\\-") == 0) continue;
    text += page[i];
  }
  // Each an item of its own list: its name on a tag line.
  for (const FaultModeName& mode : kFaultModes) {
    EXPECT_NE(text.find(fmt::format("\n.TP\n.B {}\n", mode.name)), std::string::npos) << mode.name;
  }
  for (const AdminSwitch& s : kAdminSwitches) {
    EXPECT_NE(text.find(fmt::format("\n.TP\n.B \"{} {}\"\n", s.method, s.path)), std::string::npos)
        << s.path;
  }
}

// A key id without its secret still parses; only CheckCredentials refuses it, so a caller needs
// both calls.
TEST(ServiceOptions, MissingKeyPairIsReportedAfterParsing) {
  std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--access-key-id", "AK"};
  auto options = ParseOptions(args);
  ASSERT_TRUE(options);
  EXPECT_FALSE(CheckCredentials(*options));
}

}  // namespace
}  // namespace service
