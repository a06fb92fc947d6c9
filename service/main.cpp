// cumulane-service: the local stand-in for the job service. Reads its flags and the key
// pair it accepts, then serves on loopback until SIGINT or SIGTERM.

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "logging/log.h"
#include "platform/console.h"
#include "service/actions.h"
#include "service/server.h"
#include "service/service_options.h"
#include "utils/connection_file.h"

namespace {

constexpr int kBadUsage = 2;
constexpr std::size_t kMaxConfBytes = 1 << 20;

// Only a regular file is read: opening a FIFO for reading would wait for a writer forever.
platform::Result<std::string> readSmallFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return platform::Fail(fmt::format("cannot read {}", path));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return platform::Fail(fmt::format("cannot read {}: not a regular file", path));
  }
  std::string text;
  std::array<char, 8192> chunk{};
  for (;;) {
    ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() + static_cast<std::size_t>(n) > kMaxConfBytes) {
      ::close(fd);
      if (n < 0) return platform::Fail(fmt::format("cannot read {}", path));
      if (n == 0) return text;
      return platform::Fail(fmt::format("{} is too large", path));
    }
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

// The settings folder when --conf-dir names none, the way the client chooses it: a profile
// (--profile, CUMULANE_PROFILE), then CUMULANE_CONFIG_DIR, then SPARK_CONF_DIR. The
// variables count only while the flags leave the key pair open.
platform::Status chooseConfDir(service::Options& options) {
  if (!options.conf_dir.empty()) return {};
  std::string profile = options.profile;
  bool flags_complete = !options.access_key_id.empty() && !options.access_key_secret.empty();
  if (profile.empty() && !flags_complete)
    profile = utils::Variable("CUMULANE_PROFILE").value_or("");
  if (!profile.empty()) {
    auto root = utils::ProfilesRoot();
    if (!root || profile.find('/') != std::string::npos || profile.starts_with('.')) {
      return platform::Fail(fmt::format("--profile {}: no profile folder", profile));
    }
    options.conf_dir = *root + "/" + profile;
    return {};
  }
  if (flags_complete) return {};
  for (const char* name : {"CUMULANE_CONFIG_DIR", "SPARK_CONF_DIR"}) {
    if (auto dir = utils::Variable(name)) {
      options.conf_dir = *dir;
      return {};
    }
  }
  return {};
}

// Fills what the flags left open from DIR/connection.properties; flags take precedence.
platform::Status loadConfDir(service::Options& options) {
  if (auto chosen = chooseConfDir(options); !chosen) return chosen;
  if (options.conf_dir.empty()) return {};
  std::string path = options.conf_dir + "/connection.properties";
  auto text = readSmallFile(path);
  if (!text) return std::unexpected(text.error());
  auto connection = utils::DecodeConnection(*text);
  if (!connection) {
    return platform::Fail(fmt::format("{}: {}", path, connection.error().Message()));
  }
  auto fill = [](std::string& field, const std::string& value) {
    if (field.empty()) field = value;
  };
  fill(options.access_key_id, connection->AccessKeyId);
  fill(options.access_key_secret, connection->AccessKeySecret);
  fill(options.region, connection->Region);
  fill(options.workspace_id, connection->WorkspaceId);
  return {};
}

int startError(const std::string& message, bool with_usage) {
  fmt::print(stderr, "cumulane-service: {}\n{}", message, with_usage ? service::kUsage : "");
  return kBadUsage;
}

// A fault for an action the service does not have would never fire.
platform::Status checkFaultActions(const service::Options& options) {
  for (const auto& [action, fault] : options.faults) {
    if (action != "*" && service::FindAction(action) == nullptr) {
      return platform::Fail(fmt::format(
          "--fault: unknown action \"{}\" (an API action, or * for every action)", action));
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Library code of the client logs to standard output until a file is set up; the
  // service keeps standard output for its one announcement line.
  logging::SetLevel(logging::kFatal + 1);
  // SIGINT and SIGTERM keep their default action until the server is set up: until then
  // there is nothing to stop cleanly, and a start that waits on a file must stay stoppable.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::string help = std::string(service::kUsage) + service::HelpText();
    return platform::console::WriteAll(STDOUT_FILENO, help) ? 0 : 1;
  }
  auto options = service::ParseOptions(args);
  if (!options) return startError(options.error().Message(), true);
  if (auto known = checkFaultActions(*options); !known) {
    return startError(known.error().Message(), true);
  }
  if (auto loaded = loadConfDir(*options); !loaded) {
    return startError(loaded.error().Message(), false);
  }
  if (auto complete = service::CheckCredentials(*options); !complete) {
    return startError(complete.error().Message(), true);
  }
  if (options->workspace_id.empty()) options->workspace_id = "default";
  return service::Serve(*options);
}
