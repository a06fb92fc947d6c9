// The actions on the settings themselves, which every engine offers: show the settings a run
// would use and where each came from, check them and the way to the service (the doctor),
// and write a settings folder; and the line that names a proxy an error answer came through.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/engine_table.h"
#include "cli/script_options.h"
#include "utils/client.h"
#include "utils/util.h"

namespace app {

// A dry run sends nothing and writes nothing: with --doctor, whose checks are requests, or
// --init-config, which writes files, it is a command-line error.
platform::Status CheckDryRunUse(const cli::ScriptOptions& options);

// Each setting of the loaded settings, its value (secrets masked) and its source; the exit
// status. With `json`, one document {"Name":{"Value":..,"Source":..},..} on standard output.
int ShowConfig(const utils::BaseClient& base, bool json);

// Before any settings file exists: where the run looked, in order, that nothing was there,
// and what the variables would give (secrets masked), on standard output; exit status 1.
// None when a settings file exists somewhere, and its failure is another one.
std::optional<int> ShowNoSettings(const utils::SettingsChoice& choice);

// Writes DIR/connection.properties (mode 0600) and DIR/appversion; with DIR empty, into the
// folder of the profile --profile or CUMULANE_PROFILE names, else of the profile default,
// made with mode 0700. On a terminal without CI set, every setting is asked, the variables'
// values as defaults; else the variables give them; the engine the command line named, if
// any, is the EngineType. Existing files stay unless `force`. The exit status.
int InitConfig(const std::string& dir, bool force, const utils::SettingsChoice& choice,
               const Engine* engine);

// One check after another, each a real probe, one line each; the exit status: 1 when one
// failed. With `json`, one list [{"Check","Status","Detail"},..] on standard output.
int Doctor(const utils::SettingsChoice& choice, bool json);

// After a failed action whose last answer came through a proxy with an error status: the
// proxy (its user and password masked) and that status, on standard error.
void NoteProxyFailure(const utils::Client& client);

// After a failed action whose settings a profile or a CUMULANE_* variable chose: the profile,
// the endpoint (its password masked) and the workspace the request went with, on standard
// error, so that a request sent with the wrong account's settings shows where it went.
void NoteSettingsInUse(const utils::BaseClient& base);

}  // namespace app
