#include "cli/idempotency.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "cli/engine.h"
#include "cli/events.h"
#include "cli/run_filter.h"
#include "cli/script_options.h"
#include "cli/wait.h"
#include "datas/engines.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/strings.h"
#include "utils/client.h"

namespace cli {
namespace {

namespace console = platform::console;
using datas::Opt;

constexpr std::string_view kNeverRerun = "never-rerun";

platform::Error refusal(std::string message) {
  logging::Errorf("{}", message);
  return platform::Error(std::move(message));
}

platform::Status refuse(std::string message) {
  return std::unexpected(refusal(std::move(message)));
}

bool keyCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

platform::Status checkKey(std::string_view key, std::string_view source) {
  if (!key.empty() && key.size() <= kMaxKeyLength && std::ranges::all_of(key, keyCharacter)) {
    return {};
  }
  // The text may be anything: it stays on its one line.
  return refuse(fmt::format("{} takes 1 to {} of the characters A-Z a-z 0-9 . _ -, not \"{}\"",
                            source, kMaxKeyLength, console::VisibleCell(utils::ShownBody(key))));
}

// What a run said of itself, on standard error; and as an event for a scheduler.
void say(std::string_view line) {
  logging::Infof("{}", line);
  (void)console::WriteAll(STDERR_FILENO, std::string(line) + "\n");
}

// Held until the events have named the run: the first line stays "submitted".
std::string& pendingEvent() {
  static std::string line;
  return line;
}

void decided(std::string_view decision, std::string_view run_id) {
  if (!events::On()) return;
  pendingEvent() = (fmt::format(
      R"({{"event":"idempotency","decision":{},"id":{}}})"
      "\n",
      platform::JsonQuote(decision),
      run_id.empty() ? std::string("null") : platform::JsonQuote(utils::ShownBody(run_id))));
}

// The look's own failure: nothing was submitted, whatever the request's fate, so a retry may
// safely follow; the time limit keeps its own ending.
platform::Error lookFailed(const platform::Error& error) {
  std::string message =
      "the look for an earlier run failed, nothing was submitted: " + error.Message();
  logging::Errorf("{}", message);
  return platform::Error(std::move(message), error.Kind() == platform::ErrorKind::kDeadline
                                                 ? platform::ErrorKind::kDeadline
                                                 : platform::ErrorKind::kFinal);
}

struct Window {
  ServiceZone zone;
  SysSeconds since;

  // A time that cannot be read may be inside: it cannot be ruled out.
  bool Holds(std::string_view submit_time) const {
    auto time = ParseServiceTime(submit_time);
    if (!time) return true;
    SysSeconds at = time->offset ? SysSeconds(time->wall.time_since_epoch() - *time->offset)
                                 : zone.ToInstant(time->wall);
    return at >= since;
  }
};

platform::Result<Window> windowOf(const KeySubject& subject) {
  auto zone = ServiceZone::Named(subject.zone);
  if (!zone) return std::unexpected(zone.error());
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return Window{*zone, now - std::chrono::ceil<std::chrono::seconds>(subject.options->window)};
}

// The runs of the same name inside the window, newest first, each known to carry the key or
// not (read one by one where the list cannot say, at most `reads` of them).
struct Candidates {
  std::vector<KeyRun> runs;
  std::size_t unread = 0;   // candidates past the reads allowed
  bool list_short = false;  // the list may have left out runs inside the window
};

platform::Result<Candidates> candidatesOf(const KeySubject& subject, const Window& window,
                                          const KeyList& list, const KeyReader& read,
                                          const std::vector<std::string>& known) {
  Candidates found;
  const auto listed = std::ssize(list.runs);
  found.list_short = listed >= subject.options->scan && list.total > listed &&
                     (list.runs.empty() || window.Holds(list.runs.back().submit_time));
  std::size_t reads = 0;
  for (const KeyRun& run : list.runs) {
    if (run.name != subject.name || !window.Holds(run.submit_time)) continue;
    if (std::ranges::find(known, run.id) != known.end()) continue;  // seen before
    if (run.carries) {
      found.runs.push_back(run);
      continue;
    }
    if (reads == kMaxKeyReads) {
      ++found.unread;
      continue;
    }
    ++reads;
    auto full = read(run);
    if (!full) return std::unexpected(full.error());
    found.runs.push_back(*full);
  }
  return found;
}

}  // namespace

bool WriteKeyEvent() {
  std::string line = std::exchange(pendingEvent(), {});
  return line.empty() || console::DocumentPiece(line);
}

bool IsKeyOption(Opt option) {
  return option == Opt::kIdempotencyKey || option == Opt::kKeyScan || option == Opt::kKeyWindow ||
         option == Opt::kKeyPolicy;
}

platform::Status ApplyKeyOption(KeyOptions& options, const datas::OptionSpec& option,
                                std::string_view value) {
  switch (option.id) {
    case Opt::kIdempotencyKey:
      if (auto checked = checkKey(value, option.name); !checked) return checked;
      options.key = std::string(value);
      return {};
    case Opt::kKeyScan: {
      platform::IntReading count = platform::ParseInt(value);
      bool digits =
          !value.empty() && std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
      if (!digits || !count.ok || count.value < 1 || count.value > kMaxKeyScan) {
        return refuse(fmt::format("{} takes a number of runs from 1 to {}, not \"{}\"", option.name,
                                  kMaxKeyScan, console::VisibleCell(value)));
      }
      options.scan = count.value;
      break;
    }
    case Opt::kKeyWindow: {
      auto window = ParseDuration(value);
      if (!window) return refuse(fmt::format("{}: {}", option.name, window.error().Message()));
      options.window = *window;
      break;
    }
    case Opt::kKeyPolicy:
      if (value != "rerun" && value != kNeverRerun) {
        return refuse(fmt::format("{} takes rerun or never-rerun, not \"{}\"", option.name,
                                  console::VisibleCell(value)));
      }
      options.never_rerun = value == kNeverRerun;
      break;
    default:
      return refuse(fmt::format("{} is no option of --idempotency-key", option.name));
  }
  options.tuned = true;
  return {};
}

platform::Status CheckKeyOptions(KeyOptions& options, datas::EngineId engine,
                                 std::string_view action) {
  const std::string where =
      fmt::format("applies to a submission of a {} run", datas::kJobEngineTitles);
  if (options.misplaced) return refuse(fmt::format("{} {}", *options.misplaced, where));
  bool runs = datas::ActsOn(datas::RowOf(Opt::kIdempotencyKey), engine);
  if ((options.key || options.tuned) && (!runs || action != kActionSubmit)) {
    return refuse(fmt::format("{} {}",
                              options.key ? kKeyOption
                                          : "--key-scan, --key-window and "
                                            "--key-policy",
                              where));
  }
  if (!options.key && runs && action == kActionSubmit) {
    if (const char* named = std::getenv(std::string(kKeyVariable).c_str()); named != nullptr) {
      if (auto checked = checkKey(named, kKeyVariable); !checked) return checked;
      options.key = std::string(named);
    }
  }
  if (options.tuned && !options.key) {
    return refuse(fmt::format("--key-scan, --key-window and --key-policy go with {}", kKeyOption));
  }
  return {};
}

std::string KeySetting(datas::JobEngine engine, std::string_view key) {
  return fmt::format("{}={}",
                     engine == datas::JobEngine::kSpark ? kSparkKeySetting : kRunKeySetting, key);
}

bool CarriesKey(const datas::Strings& settings, std::string_view entry) {
  return settings && std::ranges::find(*settings, entry) != settings->end();
}

platform::Status PrepareKeyedSubmission(datas::JobEngine engine, std::string_view name,
                                        const datas::Strings& settings) {
  // Without a name every nameless run would be a candidate.
  if (name.empty()) return refuse(fmt::format("{} needs --name", kKeyOption));
  const std::string prefix =
      std::string(engine == datas::JobEngine::kSpark ? kSparkKeySetting : kRunKeySetting) + "=";
  if (settings) {
    for (const std::string& setting : *settings) {
      if (setting.starts_with(prefix)) {
        return refuse(
            fmt::format("--conf {}... is set by {}: give the key there", prefix, kKeyOption));
      }
    }
  }
  return {};
}

platform::Result<KeyLook> LookBeforeSubmitting(KeyOptions& options, const KeySubject& subject,
                                               const KeyLister& list, const KeyReader& read) {
  const std::string& key = *options.key;
  auto window = windowOf(subject);
  if (!window) return std::unexpected(window.error());
  logging::Infof("looking for a run carrying {} {}", kKeyOption, key);
  auto listed = list(options.scan);
  if (!listed) return std::unexpected(lookFailed(listed.error()));
  auto found = candidatesOf(subject, *window, *listed, read, {});
  if (!found) return std::unexpected(lookFailed(found.error()));
  KeyLook look;
  for (const KeyRun& run : found->runs) {
    look.seen.push_back(run.id);
    if (!run.carries.value_or(false)) continue;
    if (look.run_id.empty()) {
      look.run_id = run.id;
      look.state = run.state;
    }
  }
  if (look.run_id.empty() && (found->list_short || found->unread > 0)) {
    decided("undecided", "");
    return std::unexpected(refusal(fmt::format(
        "could not rule out an earlier run with {} {}: raise --key-scan", kKeyOption, key)));
  }
  if (look.run_id.empty()) {
    decided("submit", "");
    say(fmt::format("{} {}: no earlier run carries it; submitting", kKeyOption, key));
    return look;
  }
  const std::string shown = console::VisibleCell(utils::ShownBody(look.run_id));
  const std::string state = console::VisibleCell(utils::ShownBody(look.state));
  std::optional<int> ending = ExitStatusOfState(look.state);
  if (!ending || *ending == 0) {
    look.decision = KeyDecision::kReuse;
    decided("reuse", look.run_id);
    say(fmt::format("{} {}: the run {} is {}; nothing submitted", kKeyOption, key, shown, state));
    return look;
  }
  if (options.never_rerun) {
    decided("refused", look.run_id);
    options.refusal_exit = kExitRunFailed;
    return std::unexpected(refusal(fmt::format(
        "the earlier run {} {}; --key-policy never-rerun: nothing submitted", shown, state)));
  }
  look.decision = KeyDecision::kResubmit;
  decided("resubmit", look.run_id);
  say(fmt::format("the earlier run {} {}; submitting again", shown, state));
  return look;
}

void LookAfterSubmitting(const KeySubject& subject, std::string_view submitted,
                         const KeyLook& before, const KeyLister& list, const KeyReader& read) {
  auto window = windowOf(subject);
  if (!window) return;
  auto listed = list(subject.options->scan);
  if (!listed) {
    logging::Warnf("the look after the submission failed: {}", listed.error().Message());
    return;
  }
  // The runs the first look saw are why this one was sent (or that it was); only a run that
  // appeared since is another caller's.
  std::vector<std::string> known = before.seen;
  known.emplace_back(submitted);
  auto found = candidatesOf(subject, *window, *listed, read, known);
  if (!found) {
    logging::Warnf("the look after the submission failed: {}", found.error().Message());
    return;
  }
  std::vector<std::string> others;
  for (const KeyRun& run : found->runs) {
    if (run.carries.value_or(false))
      others.push_back(console::VisibleCell(utils::ShownBody(run.id)));
  }
  if (others.empty()) return;
  std::string ids = console::VisibleCell(utils::ShownBody(submitted));
  for (const std::string& id : others) ids += ", " + id;
  const std::size_t count = others.size() + 1;
  std::string message = fmt::format("{} runs carry {} {}: {}",
                                    count == 2 ? std::string("two") : std::to_string(count),
                                    kKeyOption, *subject.options->key, ids);
  logging::Warnf("{}", message);
  (void)console::WriteAll(STDERR_FILENO, message + "\n");
}

std::string_view UnknownOutcomeAdvice(bool keyed) {
  if (keyed) {
    return "the service may have accepted this submission: the same command with the same "
           "--idempotency-key finds that run or submits it again";
  }
  return "the service may have accepted this submission: look with --list before submitting "
         "again; with --idempotency-key the same command would find that run itself";
}

}  // namespace cli
