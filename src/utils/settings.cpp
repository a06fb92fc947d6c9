#include "utils/settings.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "logging/log.h"
#include "platform/console.h"
#include "platform/strings.h"

namespace utils {
namespace {

constexpr std::string_view kDefaultDir = "./../conf";

SettingsFolder folderAt(const std::string& dir, std::string source) {
  return {dir + "/connection.properties", dir + "/appversion", std::move(source), dir, false, {}};
}

// stat follows symbolic links, so a link to a folder counts. Any stat failure, including denied
// access, reads as "no folder".
bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

platform::Result<SettingsFolder> profileFolder(const std::string& name, std::string source) {
  auto named = ProfileDir(name);
  if (!named) return std::unexpected(named.error());
  const std::string& dir = *named;
  if (!isDirectory(dir)) {
    logging::Errorf("profile {}: no folder {}", name, dir);
    return platform::Fail(fmt::format("profile {}: no folder {}", name, dir));
  }
  logging::Infof("{} chooses the settings folder {}", source, dir);
  SettingsFolder folder = folderAt(dir, std::move(source));
  folder.profile = name;
  return folder;
}

bool keyPairFromVariables() { return Variable(kKeyIdVariable) && Variable(kKeySecretVariable); }

// Without any folder named, ../conf keeps its place; only when it holds no connection file
// at all does the default profile (or, failing that, the variables alone) take over.
SettingsFolder unnamedFolder() {
  SettingsFolder conf = folderAt(std::string(kDefaultDir), "../conf");
  struct stat st {};
  if (::stat(conf.connection_path.c_str(), &st) == 0 || errno != ENOENT) return conf;
  if (auto root = ProfilesRoot()) {
    std::string dir = *root + "/default";
    if (isDirectory(dir)) {
      logging::Infof("no {}: reading the default profile {}", conf.connection_path, dir);
      SettingsFolder folder = folderAt(dir, "default profile");
      folder.profile = "default";
      return folder;
    }
  }
  if (keyPairFromVariables()) {
    logging::Infof("no settings file: the settings come from the CUMULANE_* variables");
    SettingsFolder none;
    none.source = "environment";
    none.none = true;
    return none;
  }
  return conf;
}

}  // namespace

platform::Status CheckSettingsSources(const SettingsChoice& choice) {
  auto id = Variable(kKeyIdVariable);
  auto secret = Variable(kKeySecretVariable);
  // The two differ only when exactly one is set, and the message names that one: with just the id
  // set, id is true and kKeyIdVariable is printed.
  if (id.has_value() != secret.has_value()) {
    logging::Errorf("only one of {} and {} is set", kKeyIdVariable, kKeySecretVariable);
    return platform::Fail(fmt::format("{} and {} go together: only {} is set", kKeyIdVariable,
                                      kKeySecretVariable,
                                      id ? kKeyIdVariable : kKeySecretVariable));
  }
  // As in the file: these go into request headers, where a line break would end the header
  // early and let the variable add headers of its own.
  for (const SettingRow& row : kSettingRows) {
    // Rows not marked as header, such as WorkspaceId, are skipped here.
    if (row.variable.empty() || !row.header) continue;
    auto value = Variable(row.variable);
    if (!value) continue;
    for (char c : *value) {
      // Without the cast, a platform with signed char would see bytes from 0x80 up as negative,
      // and so refuse all non-ASCII text. Tab (0x09) is refused too. The message names the
      // variable but not its value.
      if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
        logging::Errorf("{} holds a control character", row.variable);
        return platform::Fail(fmt::format(
            "{} holds a control character, which a request header cannot carry", row.variable));
      }
    }
  }
  auto profile = Variable(kProfileVariable);
  // After the pair check above, id being set means secret is set too. An explicit --profile
  // settles the conflict, because ApplySettingVariables then ignores the variables.
  if (id && choice.profile.empty() && profile) {
    logging::Errorf("{} and the key pair variables are both set", kProfileVariable);
    return platform::Fail(fmt::format(
        "{}={} and {} with {} both give a key pair: unset one of them, or choose with --profile",
        kProfileVariable, *profile, kKeyIdVariable, kKeySecretVariable));
  }
  return {};
}

platform::Result<std::string> ProfileDir(const std::string& name) {
  // A profile is a folder name under the root, never a path that leads elsewhere.
  if (name.find('/') != std::string::npos || name.starts_with('.')) {
    logging::Errorf("bad profile name: {}", name);
    return platform::Fail(fmt::format(
        "profile \"{}\": a profile is a folder name, without \"/\" and not starting with \".\"",
        name));
  }
  auto root = ProfilesRoot();
  if (!root) {
    logging::Errorf("no profile folder for {}: neither XDG_CONFIG_HOME nor HOME is set", name);
    return platform::Fail(fmt::format(
        "profile {}: neither XDG_CONFIG_HOME nor HOME is set, so there is no profile folder",
        name));
  }
  return *root + "/" + name;
}

std::string ProfileNamed(const SettingsChoice& choice) {
  if (!choice.profile.empty()) return choice.profile;
  if (auto profile = Variable(kProfileVariable)) return *profile;
  return "default";
}

platform::Result<std::vector<SettingsPlace>> SettingsPlaces(const SettingsChoice& choice) {
  std::vector<SettingsPlace> places;
  auto add = [&](const std::string& dir, std::string source) {
    std::string path = dir + "/connection.properties";
    struct stat st {};
    bool absent = ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    places.push_back({std::move(path), std::move(source), !absent});
  };
  auto profile = [&](const std::string& name, std::string source) -> platform::Status {
    auto dir = ProfileDir(name);
    if (!dir) return std::unexpected(dir.error());
    add(*dir, std::move(source));
    return {};
  };
  platform::Status named;
  if (!choice.profile.empty()) {
    named = profile(choice.profile, "--profile " + choice.profile);
  } else if (auto name = Variable(kProfileVariable)) {
    named = profile(*name, fmt::format("{}={}", kProfileVariable, *name));
  } else if (auto dir = Variable(kConfigDirVariable)) {
    add(*dir, std::string(kConfigDirVariable));
  } else if (auto spark = Variable(kSparkConfDirVariable)) {
    add(*spark, std::string(kSparkConfDirVariable));
  } else {
    add(std::string(kDefaultDir), "../conf");
    if (auto root = ProfilesRoot()) add(*root + "/default", "default profile");
  }
  if (!named) return std::unexpected(named.error());
  return places;
}

platform::Result<SettingsFolder> ChooseSettingsFolder(const SettingsChoice& choice) {
  // The first source that is set wins, and an error from a chosen profile is returned rather than
  // passed over for the next source. The two folder variables are taken as given, without testing
  // that the folder exists.
  if (!choice.profile.empty()) {
    return profileFolder(choice.profile, "--profile " + choice.profile);
  }
  if (auto profile = Variable(kProfileVariable)) {
    return profileFolder(*profile, fmt::format("{}={}", kProfileVariable, *profile));
  }
  if (auto dir = Variable(kConfigDirVariable)) {
    logging::Infof("{} is set to {}", kConfigDirVariable, *dir);
    return folderAt(*dir, std::string(kConfigDirVariable));
  }
  if (auto dir = Variable(kSparkConfDirVariable)) {
    logging::Infof("SPARK_CONF_DIR is set to {}", *dir);
    return folderAt(*dir, std::string(kSparkConfDirVariable));
  }
  logging::Infof("SPARK_CONF_DIR is not set, use default config file");
  return unnamedFolder();
}

void ApplySettingVariables(const SettingsChoice& choice, CumulaneConnection& connection,
                           SettingsOrigin& origin) {
  const SettingsFolder& folder = origin.folder;
  std::string from_file = folder.none
                              ? std::string("not set")
                              : fmt::format("{} ({})", folder.source, folder.connection_path);
  std::vector<std::string_view> overridden;
  for (std::size_t i = 0; i < kSettingRows.size(); ++i) {
    const SettingRow& row = kSettingRows[i];
    origin.sources[i] = from_file;
    if (row.variable.empty()) continue;
    auto value = Variable(row.variable);
    if (!value) continue;
    if (!choice.profile.empty()) {
      overridden.push_back(row.variable);
      continue;
    }
    connection.*row.field = *value;
    origin.sources[i] = std::string(row.variable);
    logging::Infof("{} comes from {}", row.name, row.variable);
    // A variable left over from another account would otherwise send this profile's runs
    // elsewhere without a word.
    if (folder.source.starts_with(kProfileVariable)) {
      std::string line =
          fmt::format("{} overrides {} of {}", row.variable, row.name, folder.source);
      logging::Infof("{}", line);
      (void)platform::console::WriteAll(STDERR_FILENO, line + "\n");
    }
  }
  if (overridden.empty()) return;
  std::string names;
  for (std::string_view name : overridden) names += (names.empty() ? "" : ", ") + std::string(name);
  logging::Infof("--profile {} overrides {}", choice.profile, names);
  (void)platform::console::WriteAll(
      STDERR_FILENO, fmt::format("--profile {} overrides {}\n", choice.profile, names));
}

std::string MissingSettingsHint(const SettingsFolder& folder) {
  std::string fallback = "../conf";
  if (auto root = ProfilesRoot()) fallback += ", then " + *root + "/default";
  return fmt::format(
      "looked for {} ({}); the settings folder is chosen by --profile NAME, {}, {} or {}, "
      "else {}\n",
      folder.connection_path, folder.source, kProfileVariable, kConfigDirVariable,
      kSparkConfDirVariable, fallback);
}

bool WritableByOthers(unsigned mode) { return (mode & (S_IWGRP | S_IWOTH)) != 0; }

std::optional<unsigned> FolderMode(const std::string& file_path) {
  std::filesystem::path folder = std::filesystem::path(file_path).parent_path();
  struct stat st {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<unsigned>(st.st_mode & 07777);
}

std::optional<std::string> ModeWarning(const std::string& path, unsigned mode,
                                       std::optional<unsigned> folder_mode) {
  std::string out;
  if ((mode & S_IROTH) != 0) {
    out += fmt::format(
        "warning: {} holds the key pair and every user of this machine can read it (chmod 600 "
        "{})\n",
        path, path);
  }
  if (WritableByOthers(mode)) {
    out += fmt::format(
        "warning: {} can be changed by other users of this machine, who then choose where the "
        "key pair is sent (chmod go-w {})\n",
        path, path);
  }
  if (folder_mode && WritableByOthers(*folder_mode)) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    out += fmt::format(
        "warning: {} can be changed by other users of this machine, and {} with it (chmod go-w "
        "{})\n",
        folder, path, folder);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::string MaskUserinfo(std::string_view url) {
  std::size_t start = url.find("//");
  start = start == std::string_view::npos ? 0 : start + 2;
  std::size_t at = url.find('@', start);
  std::size_t slash = url.find('/', start);
  // An "@" after the first slash belongs to the path, not to a user part, so the address is
  // returned unchanged.
  if (at == std::string_view::npos || (slash != std::string_view::npos && slash < at)) {
    return std::string(url);
  }
  return std::string(url.substr(0, start)) + "****" + std::string(url.substr(at));
}

std::string MaskPassword(std::string_view url) {
  std::size_t start = url.find("//");
  start = start == std::string_view::npos ? 0 : start + 2;
  // The last "@" before the query: a password may hold an unescaped "@" or "/", and no part
  // of it may show.
  std::size_t query = url.find_first_of("?#", start);
  std::size_t at = url.substr(0, query).rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(url);
  std::string_view userinfo = url.substr(start, at - start);
  std::size_t colon = userinfo.find(':');
  std::string shown = colon == std::string_view::npos
                          ? "******"
                          : std::string(userinfo.substr(0, colon)) + ":******";
  return std::string(url.substr(0, start)) + shown + std::string(url.substr(at));
}

bool ChosenByProfileOrVariable(const SettingsOrigin& origin) {
  if (!origin.folder.profile.empty() || origin.folder.none ||
      origin.folder.source == kConfigDirVariable) {
    return true;
  }
  for (std::size_t i = 0; i < kSettingRows.size(); ++i) {
    if (!kSettingRows[i].variable.empty() && origin.sources[i] == kSettingRows[i].variable) {
      return true;
    }
  }
  return false;
}

std::optional<EndpointParts> SplitEndpoint(std::string_view endpoint) {
  EndpointParts parts;
  std::size_t colon = endpoint.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  parts.scheme = platform::ToLower(endpoint.substr(0, colon));
  if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
  std::string_view rest = endpoint.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string_view port;
  if (rest.starts_with('[')) {
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.host = std::string(rest.substr(1, close - 1));
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') return std::nullopt;
      port = rest.substr(close + 2);
    }
  } else {
    std::size_t c = rest.rfind(':');
    parts.host = std::string(rest.substr(0, c));
    if (c != std::string_view::npos) port = rest.substr(c + 1);
  }
  // "host:" names no port: it is no endpoint, rather than one on the scheme's own port.
  if (parts.host.empty() || rest.ends_with(':')) return std::nullopt;
  parts.port = parts.scheme == "https" ? 443 : 80;
  if (!port.empty()) {
    auto n = platform::ParseInt(port);
    if (!n.ok || n.value < 1 || n.value > 65535 ||
        port.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    parts.port = static_cast<int>(n.value);
  }
  return parts;
}

namespace {

// no_proxy as libcurl reads it: "*", or names each matching the host or a domain above it.
bool exempt(const std::string& host) {
  // The lower-case name wins; the upper-case one is read only when the first is unset or empty.
  auto list = Variable("no_proxy");
  if (!list) list = Variable("NO_PROXY");
  if (!list) return false;
  std::string lower = platform::ToLower(host);
  for (std::string entry : platform::Split(*list, ',')) {
    std::size_t first = entry.find_first_not_of(" \t");
    std::size_t last = entry.find_last_not_of(" \t");
    entry = first == std::string::npos ? std::string()
                                       : platform::ToLower(entry.substr(first, last - first + 1));
    if (entry == "*") return true;
    // One leading dot is dropped, so ".example.com" and "example.com" mean the same and both match
    // the bare domain.
    if (entry.starts_with('.')) entry.erase(0, 1);
    // An empty entry, from "a,,b" or a lone ".", must be skipped, or the suffix test below would
    // match a host ending in a dot.
    if (entry.empty()) continue;
    // The dot put before the entry keeps the match on a label boundary: "api.example.com" matches
    // "example.com", "badexample.com" does not.
    if (lower == entry || (lower.size() > entry.size() && lower.ends_with("." + entry))) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<ProxyUse> ProxyFor(std::string_view endpoint) {
  auto parts = SplitEndpoint(endpoint);
  if (!parts || exempt(parts->host)) return std::nullopt;
  std::vector<std::string> names{parts->scheme + "_proxy"};
  // libcurl ignores HTTP_PROXY: in a CGI program it is a header the client sent.
  if (parts->scheme != "http") names.push_back(platform::ToUpper(parts->scheme) + "_PROXY");
  names.insert(names.end(), {"all_proxy", "ALL_PROXY"});
  // Names are tried in order and the first one set wins. For https that is https_proxy,
  // HTTPS_PROXY, all_proxy, ALL_PROXY; for http it is http_proxy, then the last two.
  for (const std::string& name : names) {
    if (auto value = Variable(name)) return ProxyUse{MaskUserinfo(*value), name};
  }
  return std::nullopt;
}

}  // namespace utils
