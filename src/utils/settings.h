// Where a run's settings come from: the settings folder (chosen by --profile, CUMULANE_PROFILE,
// CUMULANE_CONFIG_DIR, SPARK_CONF_DIR, ../conf or the default profile), the CUMULANE_*
// variables that override one setting each, and the record of which source gave each value.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "utils/connection.h"
#include "utils/connection_file.h"

namespace utils {

// What the command line says of the settings; read before the engine parses it.
struct SettingsChoice {
  std::string profile;         // --profile NAME
  std::string client_version;  // the appversion of a run whose settings all come from variables
};

// The variables that name a settings folder or give one setting.
inline constexpr std::string_view kProfileVariable = "CUMULANE_PROFILE";
inline constexpr std::string_view kConfigDirVariable = "CUMULANE_CONFIG_DIR";
inline constexpr std::string_view kSparkConfDirVariable = "SPARK_CONF_DIR";
inline constexpr std::string_view kKeyIdVariable = "CUMULANE_ACCESS_KEY_ID";
inline constexpr std::string_view kKeySecretVariable = "CUMULANE_ACCESS_KEY_SECRET";

// One setting of the connection: its name as the file spells it, its field, whether it is a
// secret, and the variable that overrides it.
struct SettingRow {
  std::string_view name;
  std::string CumulaneConnection::*field;
  bool secret;
  std::string_view variable;  // empty: no variable gives it
  bool header = false;        // the value goes into a request header
};
inline constexpr std::size_t kEndpointRow = 3;
inline constexpr std::array<SettingRow, 7> kSettingRows{{
    {"AccessKeyId", &CumulaneConnection::AccessKeyId, false, kKeyIdVariable, true},
    {"AccessKeySecret", &CumulaneConnection::AccessKeySecret, true, kKeySecretVariable},
    {"Region", &CumulaneConnection::Region, false, "CUMULANE_REGION", true},
    {"Endpoint", &CumulaneConnection::Endpoint, false, "CUMULANE_ENDPOINT", true},
    {"WorkspaceId", &CumulaneConnection::WorkspaceId, false, "CUMULANE_WORKSPACE_ID"},
    {"ReleaseVersion", &CumulaneConnection::ReleaseVersion, false, {}},
    {"EngineType", &CumulaneConnection::Engine, false, {}},
}};

// The folder the settings files are read from, and how it was chosen.
struct SettingsFolder {
  std::string connection_path;
  std::string version_path;
  std::string source;   // "--profile prod", "CUMULANE_CONFIG_DIR", "SPARK_CONF_DIR", "../conf"
  std::string dir;      // the folder itself, as it was named
  bool none = false;    // no folder: the variables give every setting
  std::string profile;  // the profile's name, when a profile is the folder
};

// Where each value of a loaded run came from, in the order of kSettingRows, then AppVersion.
struct SettingsOrigin {
  SettingsFolder folder;
  std::array<std::string, kSettingRows.size()> sources;
  std::string app_version_source;
  // The connection file's mode bits, when it was read, and its folder's.
  std::optional<unsigned> file_mode;
  std::optional<unsigned> folder_mode;
};

// The sources that cannot go together: one key of the pair without the other, and the key
// pair beside CUMULANE_PROFILE without --profile.
platform::Status CheckSettingsSources(const SettingsChoice& choice);

// The folder the settings come from, by the one precedence. Logs the choice.
platform::Result<SettingsFolder> ChooseSettingsFolder(const SettingsChoice& choice);

// The folder of the profile NAME under the profiles' root, whether it exists or not; a name
// that is no folder name, or no root to put it under, is an error.
platform::Result<std::string> ProfileDir(const std::string& name);

// The profile a command line or CUMULANE_PROFILE names, else "default".
std::string ProfileNamed(const SettingsChoice& choice);

// Where a run looks for its connection file, in order, and whether each place holds one: the
// one folder that something names, else ../conf, then the default profile.
struct SettingsPlace {
  std::string path;    // the connection file
  std::string source;  // "--profile prod", "SPARK_CONF_DIR", "../conf", "default profile"
  bool found = false;
};
platform::Result<std::vector<SettingsPlace>> SettingsPlaces(const SettingsChoice& choice);

// Applies the CUMULANE_* setting variables to the decoded file's values unless --profile was
// given (then they are named on standard error, as overridden); fills the sources. Over the
// profile CUMULANE_PROFILE names, each variable is named on standard error with the value it
// overrides.
void ApplySettingVariables(const SettingsChoice& choice, CumulaneConnection& connection,
                           SettingsOrigin& origin);

// After a settings file could not be opened: where the run looked and what chooses a folder.
std::string MissingSettingsHint(const SettingsFolder& folder);

// One line on standard error when the connection file can be read by other users, and one
// when it or its folder can be changed by them (whoever changes it chooses where the runs and
// the key pair go), as OpenSSH judges its own files.
std::optional<std::string> ModeWarning(const std::string& path, unsigned mode,
                                       std::optional<unsigned> folder_mode = std::nullopt);
// Whether group or others may write to a file or folder of these mode bits.
bool WritableByOthers(unsigned mode);
// The mode bits of the folder holding the file, when it can be read.
std::optional<unsigned> FolderMode(const std::string& file_path);

// The proxy libcurl takes for a request to the endpoint from the environment, the way it
// reads it: "<scheme>_proxy" (upper case too, but for http), then all_proxy, unless no_proxy
// names the host.
struct ProxyUse {
  std::string shown;     // the proxy's address with any user and password masked
  std::string variable;  // the variable it came from
};
std::optional<ProxyUse> ProxyFor(std::string_view endpoint);

// The address with the user and password between "//" and "@" written as "****".
std::string MaskUserinfo(std::string_view url);
// The address with the password after the user written as "******" ("https://u:******@h/"),
// or the whole user information when it has no password.
std::string MaskPassword(std::string_view url);

// Whether a profile or a CUMULANE_* variable chose any of the loaded settings.
bool ChosenByProfileOrVariable(const SettingsOrigin& origin);

// The scheme, host and port of an endpoint ("https://h:8443/x" gives https, h, 8443); the
// port is the scheme's own when none is written. None for anything that is no http(s) URL.
struct EndpointParts {
  std::string scheme;
  std::string host;
  int port = 0;
};
std::optional<EndpointParts> SplitEndpoint(std::string_view endpoint);

}  // namespace utils
