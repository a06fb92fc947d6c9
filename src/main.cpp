// The entry: one run, one action. Prints the usage text when asked, sets up the log, reads
// the command line once, loads the settings, picks the engine, lets it take and check the
// line it read, and performs the one action the line names.
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch.h"
#include "app/engine_choice.h"
#include "app/engine_table.h"
#include "app/long_help.h"
#include "app/settings_actions.h"
#include "cli/command_line.h"
#include "cli/console_output.h"
#include "cli/events.h"
#include "cli/job_file.h"
#include "cli/job_show.h"
#include "cli/script_options.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "utils/util.h"

namespace {

namespace console = platform::console;

// The client's own version: what --init-config writes as the appversion, and the appversion
// of a run whose settings all come from variables.
constexpr const char* kClientVersion = CUMULANE_VERSION;

void printHelp() { console::Plain(app::UsageText()); }

// "--help" alone, or after the engine's choice ("--engine flink --help", "--engine=ray --help").
bool asksForLongHelp(const std::vector<std::string>& args) {
  if (args.empty() || args.back() != "--help") return false;
  if (args.size() == 1) return true;
  if (args.size() == 2) return args[0].starts_with("--engine=");
  return args.size() == 3 && args[0] == "--engine";
}

void InitLog(logging::Params& params) {
  params.Path = "./log.log";
  params.MaxSize = 200;
  params.MaxBackups = 5;
  params.MaxAge = 1;
  params.DisableStdOut = true;
  params.Level = 0;
  (void)logging::Init(params);
}

// A command line refused once the run's output is known: with events on, the last one says so.
int refused(const platform::Error& error) {
  if (!cli::events::On()) return 1;
  return app::EndEvents({1, cli::ReasonOfExitStatus(1), error.Message()}, "", {});
}

// A command line refused before the settings are read, as its reading would refuse it.
int refusedAhead(const app::LineRefusal& refusal, const cli::ScriptOptions& ahead) {
  if (ahead.output != cli::OutputFormat::kText) console::DivertToStandardError();
  logging::Errorf("Failed to parse args: {}", refusal.error.Message());
  console::RedF("参数错误：{}", refusal.error.Message());
  console::Plain(refusal.help + "\n");
  return 1;
}

// Reads the command line into the client and checks it, then sets what the options for
// scripts ask of its API client; the exit status when the command line is refused.
std::optional<int> prepare(cli::BaseEngineClient& client, const app::Engine& engine,
                           const cli::LineReading& line,
                           std::chrono::steady_clock::time_point started) {
  client.InitSubmit();
  auto parsed = client.ParseArgs(line, cli::SkippedWords::kNamed);
  // Standard output is kept for what a script reads (the document, the events, the dry run's
  // request), from the first line on.
  if (client.Script.output != cli::OutputFormat::kText || client.Script.dry_run) {
    console::DivertToStandardError();
  }
  if (client.Script.output == cli::OutputFormat::kJsonLines && !client.Script.dry_run) {
    cli::events::Start(engine.name);
  }
  if (!parsed) {
    logging::Errorf("Failed to parse args: {}", parsed.error().Message());
    console::RedF("参数错误：{}", parsed.error().Message());
    console::Plain(client.GetHelp() + "\n");
    return refused(parsed.error());
  }
  if (auto valid = client.Valid(); !valid) {
    logging::Errorf("Failed to parse args: {}", valid.error().Message());
    console::RedF("参数错误：{}", valid.error().Message());
    return refused(valid.error());
  }
  if (auto usable = app::CheckScriptUse(client); !usable) {
    console::RedF("参数错误：{}", usable.error().Message());
    return refused(usable.error());
  }
  if (const auto& timeout = client.Script.timeout) {
    client.Script.deadline = started + *timeout;
    client.Base.Client->Limits.deadline = client.Script.deadline;
  }
  client.Base.Client->KeepDocuments = client.Script.output != cli::OutputFormat::kText;
  if (client.Script.dry_run) {
    client.Base.Client->DryRun = cli::DryRunShower(client.Script.output != cli::OutputFormat::kText
                                                       ? cli::DryRunForm::kJson
                                                       : cli::DryRunForm::kText);
  }
  return std::nullopt;
}

// A job file refused before any engine reads the command line: one red line, nothing sent.
int jobRefused(const cli::ScriptOptions& ahead, const platform::Error& error) {
  if (ahead.output != cli::OutputFormat::kText) console::DivertToStandardError();
  console::RedF("参数错误：{}", error.Message());
  if (ahead.output == cli::OutputFormat::kJsonLines && !ahead.dry_run) cli::events::Start("");
  return refused(error);
}

int run(const std::vector<std::string>& given) {
  const auto started = std::chrono::steady_clock::now();
  static logging::Params log_params;  // the log facility keeps a reference to it
  InitLog(log_params);
  if (const char* level = std::getenv("QZV_SPARK_SUBMIT_LOG_LEVEL")) {
    logging::SetLevel(platform::ParseInt(level).value);
  }
  // The command line, read once; with a job file, the job's line is read as well, and the
  // command line's own reading is kept for --show-job.
  cli::CommandLine line = app::ReadCommandLine(given);
  logging::Infof("args: {}", line.logged);
  // A job file may choose the engine and the settings too.
  std::vector<cli::JobEntry> job_file;
  std::optional<cli::CommandLine> typed;
  if (const auto from_file = line.script.from_file) {
    auto read = cli::ReadJobFile(*from_file, line.script.target);
    if (!read) return jobRefused(line.script, read.error());
    job_file = std::move(*read);
    typed = std::move(line);
    line = app::ReadCommandLine(cli::WithJobChoices(job_file, *typed));
  }
  // What chooses the settings, and the actions on them, known before they are loaded.
  const cli::ScriptOptions ahead = line.script;
  const bool json = ahead.output == cli::OutputFormat::kJson;
  const utils::SettingsChoice choice{ahead.profile, kClientVersion};
  // A command line refused before anything acts, no engine chosen yet: standard output is
  // kept for what a script reads, as for any refusal of the command line.
  auto refuseLine = [&](const platform::Error& error) {
    if (ahead.output != cli::OutputFormat::kText || ahead.dry_run) console::DivertToStandardError();
    if (ahead.output == cli::OutputFormat::kJsonLines && !ahead.dry_run) cli::events::Start("");
    console::RedF("参数错误：{}", error.Message());
    return refused(error);
  };
  auto named = app::EngineNamedOnLine(line);
  if (!named) return refuseLine(named.error());
  if (auto usable = app::CheckDryRunUse(ahead); !usable) return refuseLine(usable.error());
  if (ahead.init_config || ahead.doctor || ahead.show_config) {
    if (auto refusal = app::RefusalOf(line)) return refusedAhead(*refusal, ahead);
  }
  if (ahead.init_config) return app::InitConfig(*ahead.init_config, ahead.force, choice, *named);
  if (ahead.doctor) return app::Doctor(choice, json);

  utils::BaseClient base;
  auto loaded = base.LoadConnection(choice);
  if (loaded) loaded = app::ChooseEngine(*named, base);
  if (!loaded) {
    logging::Error("Failed to load connection", loaded.error());
    // Before any settings exist, what the settings would be is what a person asks for.
    if (ahead.show_config && ahead.output == cli::OutputFormat::kText) {
      if (auto shown = app::ShowNoSettings(choice)) return *shown;
    }
    // Standard output is kept for what a script reads, even now: no document, as no run
    // exists, and with events on, the one that says how the run ended.
    if (ahead.output != cli::OutputFormat::kText) console::DivertToStandardError();
    console::RedF("加载连接失败：{}", loaded.error().Message());
    if (!base.LoadHint.empty()) (void)console::WriteAll(STDERR_FILENO, base.LoadHint);
    if (ahead.output == cli::OutputFormat::kJsonLines && !ahead.dry_run) cli::events::Start("");
    return refused(loaded.error());
  }
  if (ahead.show_config) return app::ShowConfig(base, json);

  const app::Engine& engine = app::EngineFor(base.Connection->Engine);
  cli::ReadAs(line, engine.id);
  if (ahead.from_file) {
    if (auto fits = cli::CheckJobEngine(job_file, *ahead.from_file, engine.id); !fits) {
      return jobRefused(ahead, fits.error());
    }
    line = cli::ReadCommandLine(cli::JobArguments(job_file, line), engine.id);
  }
  auto client = engine.make();
  client->Base = base;
  if (auto refusal = prepare(*client, engine, line.reading, started)) return *refusal;
  if (client->Script.show_job) {
    // One precedence: the command line, the target, the file, then an earlier run's record.
    std::vector<cli::JobEntry> earlier;
    if (const auto& rerun = client->Script.rerun) {
      auto read = client->EarlierJob(*rerun);
      if (!read) {
        console::RedF("执行【{}】失败，错误信息：{}", client->GetAction(), read.error().Message());
        return 1;
      }
      earlier = std::move(*read);
    }
    // The command line's own words as the engine reads them: without a job file, the run's line.
    if (typed) cli::ReadAs(*typed, engine.id);
    const cli::LineReading& own = typed ? typed->reading : line.reading;
    return cli::ShowJob(
        cli::ResolveJob(cli::ResolveJob(earlier, job_file), cli::CommandLineJob(own)),
        client->Script.output);
  }
  console::GreenF("正在执行【{}】操作...\n", client->GetAction());
  const int status = app::PerformAction(*client);
  if (status != 0) {
    app::NoteSettingsInUse(client->Base);
    app::NoteProxyFailure(*client->Base.Client);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  platform::process::KeepStandardDescriptorsOpen();
  // A closed output pipe must end in a failed write, not in a silent kill.
  std::signal(SIGPIPE, SIG_IGN);
  // So does a file-size limit: the write fails with EFBIG, and the log or the saved file says so.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    printHelp();
    return 1;
  }
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "-help")) {
    printHelp();
    return 0;
  }
  // The long help adds what the usage text leaves out, for a person who asks as other tools
  // are asked; after "--engine X" too, where a person looking at one engine types it.
  if (asksForLongHelp(args)) {
    console::Plain(app::LongHelp(kClientVersion));
    return 0;
  }
  return run(args);
}
