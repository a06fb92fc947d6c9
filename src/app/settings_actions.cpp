#include "app/settings_actions.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "app/engine_table.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/mask_body.h"
#include "platform/strings.h"
#include "utils/settings.h"

namespace app {
namespace {

namespace console = platform::console;

struct Shown {
  std::string name;
  // Already masked when the setting is a secret, so neither output format has to think of it.
  std::string value;
  std::string source;
};

std::vector<Shown> shownSettings(const utils::BaseClient& base) {
  std::vector<Shown> rows;
  for (std::size_t i = 0; i < utils::kSettingRows.size(); ++i) {
    const utils::SettingRow& row = utils::kSettingRows[i];
    const std::string& value = (*base.Connection).*row.field;
    // A password in the endpoint's address is as secret as the key pair.
    rows.push_back({std::string(row.name),
                    row.secret ? platform::Mask(value) : platform::MaskUrlPasswords(value),
                    base.Origin.sources[i]});
  }
  rows.push_back({"AppVersion", base.AppVersion, base.Origin.app_version_source});
  return rows;
}

// The settings as columns: name, value and source.
std::string settingsTable(const std::vector<Shown>& rows) {
  std::size_t name_width = 7, value_width = 5;
  for (const Shown& row : rows) {
    name_width = std::max(name_width, row.name.size());
    value_width = std::max(value_width, row.value.size());
  }
  auto line = [&](std::string_view a, std::string_view b, std::string_view c) {
    return fmt::format("{:<{}}  {:<{}}  {}\n", a, name_width, b, value_width, c);
  };
  std::string out = line("SETTING", "VALUE", "SOURCE");
  for (const Shown& row : rows) out += line(row.name, row.value, row.source);
  return out;
}

// Both ends must be terminals, because the question goes to standard output and the answer comes
// from standard input.
bool interactive() {
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1 && !utils::Variable("CI");
}

// The terminal as it was before the secret's prompt turned echo off, for a signal that ends
// the program meanwhile: the shell would be left without echo.
termios g_echoing_terminal{};

void restoreEchoAndEnd(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_echoing_terminal);
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // delivered with the default action once the handler returns
}

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// One line from the terminal; without echo for a secret. None once the input has ended.
std::optional<std::string> ask(const std::string& prompt, bool secret) {
  // Echo goes off before the prompt shows, so that nothing typed after it is echoed; what was
  // typed ahead is kept.
  termios saved{};
  bool hidden = secret && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  std::array<struct sigaction, kEndingSignals.size()> before{};
  if (hidden) {
    g_echoing_terminal = saved;
    struct sigaction restore {};
    restore.sa_handler = restoreEchoAndEnd;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      ::sigaction(kEndingSignals[i], &restore, &before[i]);
    }
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &quiet);
  }
  (void)console::WriteAll(STDOUT_FILENO, prompt);
  std::string line;
  bool read = static_cast<bool>(std::getline(std::cin, line));
  if (hidden) {
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      ::sigaction(kEndingSignals[i], &before[i], nullptr);
    }
    (void)console::WriteAll(STDOUT_FILENO, "\n");
  }
  if (!read) return std::nullopt;
  return line;
}

// Writes the file beside its place and moves it there, so a reader never sees half of it;
// without `replace` an existing file stays and is an error.
platform::Status writeFile(const std::string& path, const std::string& text, mode_t mode,
                           bool replace) {
  // The temporary file shares the target's folder, hence its file system, which a rename needs.
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return platform::Fail(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
  // The steps stop at the first failure, so errno belongs to that step. The mode is set before any
  // content goes in, and fsync comes before the rename so that the final name does not appear
  // ahead of the data.
  bool written = ::fchmod(fd, mode) == 0 && console::WriteAll(fd, text) && ::fsync(fd) == 0;
  // Kept at once, since close and unlink may overwrite errno.
  int saved = errno;
  ::close(fd);
  if (written) {
    // RENAME_NOREPLACE lets the kernel test and move in one step: a file that appeared after
    // InitConfig's own check still gives EEXIST instead of being lost.
    unsigned flags = replace ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), flags) == 0) return {};
    saved = errno;
  }
  ::unlink(temp.c_str());
  if (saved == EEXIST) {
    return platform::Fail(fmt::format("{} exists; --force replaces it", path));
  }
  return platform::Fail(fmt::format("cannot write {}: {}", path, std::strerror(saved)));
}

// What an empty value of the row means, for a prompt to show as its default.
std::string meaningOfEmpty(const utils::SettingRow& row, const utils::CumulaneConnection& values) {
  if (row.field == &utils::CumulaneConnection::Endpoint) {
    return "http://qmx." + values.Region + std::string(utils::kServiceDomainSuffix);
  }
  if (row.field == &utils::CumulaneConnection::Engine) return "spark";
  return {};
}

// Why a typed value cannot stand in the file, or nothing.
std::optional<std::string> refusedAnswer(const utils::SettingRow& row, std::string& value) {
  if (value.empty()) return std::nullopt;
  // As the loader refuses it: a request header ends at a line break, and carries no other
  // control character either.
  if (row.header && std::ranges::any_of(value, [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '\x7f';
      })) {
    return "a control character cannot go into a request header";
  }
  if (row.field == &utils::CumulaneConnection::Endpoint && !utils::SplitEndpoint(value)) {
    return fmt::format("\"{}\" is no http:// or https:// address", value);
  }
  if (row.field == &utils::CumulaneConnection::Engine) {
    auto engine = EngineValueNamedBy(value);
    if (!engine) return engine.error().Message();
    value = std::string(*engine);
  }
  return std::nullopt;
}

// Every setting of the file asked on the terminal, in the file's order: what the variables
// and the command line gave is the default in brackets, which Enter keeps; a value no run
// could use is asked again.
platform::Status askEverySetting(utils::CumulaneConnection& values) {
  for (const utils::SettingRow& row : utils::kSettingRows) {
    std::string& value = values.*row.field;
    std::string shown = value.empty() ? meaningOfEmpty(row, values)
                        : row.secret  ? platform::Mask(value)
                                      : value;
    std::string prompt =
        shown.empty() ? fmt::format("{}: ", row.name) : fmt::format("{} [{}]: ", row.name, shown);
    for (;;) {
      auto answer = ask(prompt, row.secret);
      if (!answer) return platform::Fail("the input ended before every setting was given");
      if (answer->empty()) break;
      auto refused = refusedAnswer(row, *answer);
      if (!refused) {
        value = std::move(*answer);
        break;
      }
      (void)console::WriteAll(STDOUT_FILENO, fmt::format("{}: {}\n", row.name, *refused));
    }
  }
  if (values.AccessKeyId.empty() || values.AccessKeySecret.empty()) {
    return platform::Fail("no key pair was given");
  }
  return {};
}

// The connection document from the variables, the terminal and the command line's engine.
platform::Result<std::string> connectionText(const Engine* engine) {
  utils::CumulaneConnection values;
  for (const utils::SettingRow& row : utils::kSettingRows) {
    if (row.variable.empty()) continue;
    if (auto value = utils::Variable(row.variable)) values.*row.field = *value;
  }
  if (engine != nullptr) values.Engine = std::string(engine->name);
  if (interactive()) {
    if (auto asked = askEverySetting(values); !asked) return std::unexpected(asked.error());
  } else if (values.AccessKeyId.empty()) {
    return platform::Fail(fmt::format(
        "no key pair: set {} and {} (nothing is asked without a terminal, or when CI is set)",
        utils::kKeyIdVariable, utils::kKeySecretVariable));
  }
  std::string text = "[Properties]\n";
  for (const utils::SettingRow& row : utils::kSettingRows) {
    const std::string& value = values.*row.field;
    // A settings file is UTF-8 text: one holding other bytes is one no later run can read.
    for (std::size_t at = 0; at < value.size();) {
      std::size_t length = platform::Utf8SequenceLength(value, at);
      if (length == 0) {
        auto variable = row.variable.empty() ? std::nullopt : utils::Variable(row.variable);
        std::string from = variable && *variable == value ? std::string(row.variable)
                                                          : std::string("what was typed");
        return platform::Fail(
            fmt::format("{} is not valid UTF-8 (from {}); a settings file holds only UTF-8 text",
                        row.name, from));
      }
      at += length;
    }
    if (!value.empty()) text += fmt::format("{} = {}\n", row.name, platform::TomlString(value));
  }
  return text;
}

// The profile's folder and those above it that are missing, made readable by the owner only:
// the folder holds a key pair.
platform::Status makePrivateFolders(const std::string& dir) {
  std::vector<std::string> missing;
  for (std::filesystem::path at = dir; !at.empty() && at != at.root_path(); at = at.parent_path()) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        return platform::Fail(
            fmt::format("cannot make the folder {}: {} is no folder", dir, at.string()));
      }
      break;
    }
    missing.push_back(at.string());
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      return platform::Fail(
          fmt::format("cannot make the folder {}: {}", *it, std::strerror(errno)));
    }
  }
  return {};
}

// A word as the shell reads it back: quoted when it holds anything but plain characters.
std::string shellWord(std::string_view word) {
  bool plain = !word.empty() && word.find_first_not_of(
                                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                    "0123456789_-.,:+@%/=") == std::string_view::npos;
  if (plain) return std::string(word);
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

platform::Status CheckDryRunUse(const cli::ScriptOptions& options) {
  if (!options.dry_run) return {};
  std::string_view with;
  std::string_view why;
  if (options.doctor) {
    with = datas::NameOf(datas::Opt::kDoctor);
    why = "a dry run sends nothing, and the doctor's checks are requests";
  } else if (options.init_config) {
    with = datas::NameOf(datas::Opt::kInitConfig);
    why = "a dry run writes nothing";
  } else {
    return {};
  }
  logging::Errorf("{} with {}", cli::kDryRunOption, with);
  return platform::Fail(
      fmt::format("{} cannot be used with {}: {}", cli::kDryRunOption, with, why));
}

int ShowConfig(const utils::BaseClient& base, bool json) {
  std::vector<Shown> rows = shownSettings(base);
  std::string out;
  if (json) {
    out = "{";
    for (const Shown& row : rows) {
      if (out.size() > 1) out += ',';
      out += platform::JsonQuote(row.name) + ":{\"Value\":" + platform::JsonQuote(row.value) +
             ",\"Source\":" + platform::JsonQuote(row.source) + "}";
    }
    out += "}\n";
  } else {
    out = settingsTable(rows);
  }
  logging::Infof("showed the settings");
  return console::WriteAll(STDOUT_FILENO, out) ? 0 : 1;
}

std::optional<int> ShowNoSettings(const utils::SettingsChoice& choice) {
  if (!utils::CheckSettingsSources(choice)) return std::nullopt;
  auto places = utils::SettingsPlaces(choice);
  if (!places || places->empty()) return std::nullopt;
  for (const utils::SettingsPlace& place : *places) {
    if (place.found) return std::nullopt;
  }
  std::string out = "no settings file; looked, in this order, for:\n";
  for (const utils::SettingsPlace& place : *places) {
    out += fmt::format("  {} ({}): not found\n", place.path, place.source);
  }
  out += "the environment would give:\n";
  std::vector<Shown> rows;
  for (const utils::SettingRow& row : utils::kSettingRows) {
    auto value = row.variable.empty() ? std::nullopt : utils::Variable(row.variable);
    std::string source = row.variable.empty() ? std::string("no variable gives it")
                         : value              ? std::string(row.variable)
                                              : fmt::format("{} is not set", row.variable);
    std::string shown = !value ? std::string() : row.secret ? platform::Mask(*value) : *value;
    rows.push_back({std::string(row.name), std::move(shown), std::move(source)});
  }
  rows.push_back({"AppVersion", choice.client_version, "the client's own version"});
  out += settingsTable(rows);
  // The command that writes the one folder a variable names, else the profile's.
  const utils::SettingsPlace& first = places->front();
  const bool folder =
      first.source == utils::kConfigDirVariable || first.source == utils::kSparkConfDirVariable;
  std::string init =
      folder
          ? fmt::format("cumulane-submit {} {} writes it", datas::NameOf(datas::Opt::kInitConfig),
                        shellWord(std::filesystem::path(first.path).parent_path().string()))
      : choice.profile.empty()
          ? fmt::format("cumulane-submit {} writes the profile {}",
                        datas::NameOf(datas::Opt::kInitConfig), utils::ProfileNamed(choice))
          : fmt::format("cumulane-submit {} {} {} writes it", datas::NameOf(datas::Opt::kProfile),
                        shellWord(choice.profile), datas::NameOf(datas::Opt::kInitConfig));
  out += fmt::format(
      "{}; with {} and {} set and no settings folder named, the variables are the whole "
      "settings\n",
      init, utils::kKeyIdVariable, utils::kKeySecretVariable);
  logging::Infof("showed where the settings were looked for: none found");
  (void)console::WriteAll(STDOUT_FILENO, out);
  return 1;
}

int InitConfig(const std::string& dir, bool force, const utils::SettingsChoice& choice,
               const Engine* engine) {
  auto fail = [](const std::string& message) {
    logging::Errorf("Failed to write the settings: {}", message);
    console::RedF("--init-config: {}", message);
    return 1;
  };
  if (auto usable = utils::CheckSettingsSources(choice); !usable) {
    return fail(usable.error().Message());
  }
  // Without a folder, the profile's: the one a later run with --profile reads.
  std::string folder = dir;
  std::string profile;
  if (folder.empty()) {
    profile = utils::ProfileNamed(choice);
    auto named = utils::ProfileDir(profile);
    if (!named) return fail(named.error().Message());
    folder = *named;
  }
  const std::string connection = folder + "/connection.properties";
  const std::string version = folder + "/appversion";
  // Refused before anything is asked: no one types every setting to learn it was for nothing.
  if (!force) {
    for (const std::string& path : {connection, version}) {
      if (::access(path.c_str(), F_OK) == 0) {
        return fail(fmt::format("{} exists; --force replaces it", path));
      }
    }
  }
  auto text = connectionText(engine);
  if (!text) return fail(text.error().Message());
  if (profile.empty()) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail(fmt::format("cannot make the folder {}: {}", folder, error.message()));
  } else if (auto made = makePrivateFolders(folder); !made) {
    return fail(made.error().Message());
  }
  if (auto written = writeFile(connection, *text, 0600, force); !written) {
    return fail(written.error().Message());
  }
  if (auto written = writeFile(version, choice.client_version + "\n", 0644, force); !written) {
    return fail(written.error().Message());
  }
  logging::Infof("wrote {} and {}", connection, version);
  std::string said = fmt::format("wrote {} (mode 0600) and {}\n", connection, version);
  if (!profile.empty()) {
    said += fmt::format("check it with: cumulane-submit {} {} {}\n",
                        datas::NameOf(datas::Opt::kProfile), shellWord(profile),
                        datas::NameOf(datas::Opt::kDoctor));
  }
  console::Plain(said);
  return 0;
}

void NoteProxyFailure(const utils::Client& client) {
  auto proxy = utils::ProxyFor(client.Endpoint);
  if (!proxy) return;
  std::string line;
  // The tunnel's status is tested first. A 407 to the CONNECT request gives the first line; a
  // tunnel opened with 200 and an answer of 403 gives the second; below 400 in both, nothing is
  // printed.
  if (client.LastConnectStatus >= 400) {
    line = fmt::format("the proxy {} (from {}) refused the tunnel to the service: HTTP {}\n",
                       proxy->shown, proxy->variable, client.LastConnectStatus);
  } else if (client.LastStatus >= 400) {
    line = fmt::format("the answer came through the proxy {} (from {}): HTTP {}\n", proxy->shown,
                       proxy->variable, client.LastStatus);
  } else {
    return;
  }
  // The log entry drops the line's closing newline.
  logging::Infof("{}", line.substr(0, line.size() - 1));
  (void)console::WriteAll(STDERR_FILENO, line);
}

void NoteSettingsInUse(const utils::BaseClient& base) {
  if (!base.Connection || !utils::ChosenByProfileOrVariable(base.Origin)) return;
  // A value a variable gave is named with it: that is the one a leftover export would set.
  auto source = [&](std::size_t row) {
    const utils::SettingRow& setting = utils::kSettingRows[row];
    if (setting.variable.empty() || base.Origin.sources[row] != setting.variable)
      return std::string();
    return fmt::format(" (from {})", setting.variable);
  };
  const std::string& profile = base.Origin.folder.profile;
  constexpr std::size_t kWorkspaceRow = 4;
  static_assert(utils::kSettingRows[kWorkspaceRow].name == "WorkspaceId");
  std::string line = fmt::format(
      "the request went with profile {}, endpoint {}{}, workspace {}{}\n",
      profile.empty() ? std::string("(none)") : profile,
      utils::MaskPassword(base.Connection->Endpoint), source(utils::kEndpointRow),
      base.Connection->WorkspaceId.empty() ? std::string("(none)") : base.Connection->WorkspaceId,
      source(kWorkspaceRow));
  logging::Infof("{}", line.substr(0, line.size() - 1));
  (void)console::WriteAll(STDERR_FILENO, line);
}

}  // namespace app
