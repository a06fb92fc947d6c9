#include "cli/job_file.h"

#include <fmt/format.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "cli/argument_rules.h"
#include "datas/engines.h"
#include "datas/secrets.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/strings.h"
#include "utils/connection_file.h"
#include "utils/util.h"

namespace cli {
namespace {

using datas::Opt;
using datas::OptionSpec;

constexpr std::string_view kResource = "resource";
constexpr std::string_view kArgs = "args";
constexpr std::string_view kEngineKey = "engine";
constexpr std::string_view kProfileKey = "profile";
constexpr std::string_view kTargetKey = "target";

// What a key's value is in the file.
enum class Shape {
  kSwitch,    // true or false
  kInteger,   // a number
  kString,    // one text
  kList,      // an array, given to the option as one comma list
  kRepeated,  // an array, each element the value of the option once (or one argument)
};

// The options that choose an action rather than shape a submission: a file holds a job, and
// what is done with it is the command line's.
constexpr std::array kActionOptions = {
    Opt::kShortFollow, Opt::kFollow,  Opt::kVersion, Opt::kList, Opt::kDetailWorkspace,
    Opt::kShortTail,   Opt::kTail,    Opt::kLogs,    Opt::kKill, Opt::kStatus,
    Opt::kDetail,      Opt::kRestart, Opt::kSuspend};

// A file holds a job; what is done with it, the scripts' and the lists' options, is the command
// line's, and a secret is not checked in.
bool isJobOption(const OptionSpec& option) {
  if (option.id == Opt::kEngine || option.id == Opt::kProfile) return true;
  if (option.for_scripts || option.for_lists || option.secret) return false;
  if ((option.engines & datas::option_rows::kRunEngines) == 0) return false;
  return std::find(kActionOptions.begin(), kActionOptions.end(), option.id) == kActionOptions.end();
}

// "--high-priority" reads a value it never examines: the option is a switch in all but form.
bool isSwitch(const OptionSpec& option) {
  return option.kind == datas::ValueKind::kNone || option.id == Opt::kHighPriority;
}

Shape shapeOf(const OptionSpec& option) {
  if (isSwitch(option)) return Shape::kSwitch;
  if (option.id == Opt::kConf) return Shape::kRepeated;
  if (option.kind == datas::ValueKind::kList) return Shape::kList;
  if (option.kind == datas::ValueKind::kNumber) return Shape::kInteger;
  return Shape::kString;
}

const OptionSpec* optionOfKey(std::string_view key) {
  if (key.empty() || key.starts_with('-')) return nullptr;
  return datas::FindOption("--" + std::string(key));
}

// A text from the file or the command line as one line of the console may show it.
std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte == 0x7f ? fmt::format("\\x{:02x}", byte) : std::string(1, c);
  }
  return out;
}

std::string_view keyOf(const OptionSpec& option) {
  std::string_view name = option.name;
  while (name.starts_with('-')) name.remove_prefix(1);
  return name;
}

// Where a key stands in what --show-job prints and a written job file holds: the choices
// first, then the options in the order of their rows, the application last.
std::size_t rankOf(std::string_view key) {
  if (key == kEngineKey) return 0;
  if (key == kProfileKey) return 1;
  if (key == kResource) return std::to_underlying(Opt::kCount) + 2;
  if (key == kArgs) return std::to_underlying(Opt::kCount) + 3;
  const OptionSpec* option = optionOfKey(key);
  return option == nullptr ? std::to_underlying(Opt::kCount) + 4
                           : std::to_underlying(option->id) + 2;
}

void sortEntries(std::vector<JobEntry>& entries) {
  // Each key stands once, so no two entries rank alike.
  std::sort(entries.begin(), entries.end(),
            [](const JobEntry& a, const JobEntry& b) { return rankOf(a.key) < rankOf(b.key); });
}

// The number of edits (insertions, deletions, substitutions, swaps of neighbours) between two
// short words. Keys are short, so the whole table is cheap.
std::size_t editDistance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

// The key of a job file an unknown key is a typing slip of (within two edits), if any.
std::optional<std::string> nearKey(std::string_view key, bool in_target) {
  if (key.size() > 40) return std::nullopt;
  std::vector<std::string_view> keys = {kResource, kArgs};
  if (!in_target) keys.push_back(kTargetKey);
  for (const OptionSpec& option : datas::Options()) {
    if (isJobOption(option)) keys.push_back(keyOf(option));
  }
  std::optional<std::string> best;
  std::size_t best_distance = 3;
  for (std::string_view known : keys) {
    std::size_t distance = editDistance(key, known);
    if (distance < best_distance) {
      best_distance = distance;
      best = std::string(known);
    }
  }
  return best;
}

std::string_view typeName(toml::node_type type) {
  switch (type) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a float";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    default:
      return "nothing";
  }
}

std::string_view expected(Shape shape) {
  switch (shape) {
    case Shape::kSwitch:
      return "true or false";
    case Shape::kInteger:
      return "an integer";
    case Shape::kString:
      return "a string";
    case Shape::kList:
    case Shape::kRepeated:
      return "an array of strings";
  }
  return "";
}

class Decoder {
 public:
  explicit Decoder(std::string_view path) : path_(path) {}

  platform::Status Table(const toml::table& table, std::string_view source,
                         std::vector<JobEntry>& out, bool in_target);
  platform::Status Targets(const toml::node& node, std::size_t line);

  platform::Error Failure(std::size_t line, const std::string& message) const {
    std::string text = line == 0 ? fmt::format("{}: {}", path_, message)
                                 : fmt::format("{}:{}: {}", path_, line, message);
    logging::Errorf("Failed to read the job file: {}", text);
    return platform::Error(text);
  }

  std::vector<std::pair<std::string, std::vector<JobEntry>>> targets;

 private:
  platform::Result<JobEntry> entry(std::string_view key, const toml::node& node, std::size_t line,
                                   bool in_target);
  platform::Status values(std::string_view key, Shape shape, const toml::node& node,
                          std::size_t line, JobEntry& out);
  platform::Status noSecret(std::string_view key, const JobEntry& entry) const;

  std::string path_;
};

platform::Status Decoder::values(std::string_view key, Shape shape, const toml::node& node,
                                 std::size_t line, JobEntry& out) {
  auto wrong = [&](const toml::node& seen) {
    if (shape != Shape::kList && shape != Shape::kRepeated && seen.is_array()) {
      return Failure(line, fmt::format("{} takes one value, not an array", key));
    }
    return Failure(
        line, fmt::format("{} must be {}, not {}", key, expected(shape), typeName(seen.type())));
  };
  switch (shape) {
    case Shape::kSwitch:
      if (const auto* flag = node.as_boolean()) {
        if (flag->get()) out.values.push_back("true");
        return {};
      }
      return std::unexpected(wrong(node));
    case Shape::kInteger:
      if (const auto* number = node.as_integer()) {
        out.values.push_back(std::to_string(number->get()));
        return {};
      }
      return std::unexpected(wrong(node));
    case Shape::kString:
      if (const auto* text = node.as_string()) {
        out.values.push_back(text->get());
        return {};
      }
      return std::unexpected(wrong(node));
    case Shape::kList:
    case Shape::kRepeated:
      break;
  }
  const toml::array* array = node.as_array();
  if (array == nullptr) return std::unexpected(wrong(node));
  out.many = true;
  for (const toml::node& element : *array) {
    const auto* text = element.as_string();
    if (text == nullptr) {
      return std::unexpected(Failure(
          line, fmt::format("{} must be an array of strings, not of {}", key,
                            typeName(element.type()).substr(element.is_integer() ? 3 : 2))));
    }
    // On the command line an empty value is no value: the option would take the next word.
    if (text->get().empty() && key != kArgs) {
      return std::unexpected(Failure(line, fmt::format("an element of {} is empty", key)));
    }
    // The command line splits a list at its commas: an element holding one would become two.
    if (shape == Shape::kList && text->get().find(',') != std::string::npos) {
      return std::unexpected(
          Failure(line, fmt::format("an element of {} holds a comma, which would split it", key)));
    }
    out.values.push_back(text->get());
  }
  return {};
}

// A job file is checked in: a secret in it is a secret shared with everyone who reads it.
platform::Status Decoder::noSecret(std::string_view key, const JobEntry& entry) const {
  for (const std::string& value : entry.values) {
    std::size_t start = datas::SecretValueStart(value);
    if (start == std::string::npos) continue;
    std::string name = value.substr(0, start - 1);
    return std::unexpected(Failure(
        entry.line, fmt::format("{} holds the secret {}, which a job file must not: give it on "
                                "the command line (--{} {}=...)",
                                key, name, key, name)));
  }
  return {};
}

platform::Result<JobEntry> Decoder::entry(std::string_view key, const toml::node& node,
                                          std::size_t line, bool in_target) {
  JobEntry out{std::string(key), {}, false, "", line};
  if (key == kResource || key == kArgs) {
    if (auto read = values(key, key == kArgs ? Shape::kRepeated : Shape::kString, node, line, out);
        !read) {
      return std::unexpected(read.error());
    }
    // Spark takes its application from the first word naming a .jar or .py file: any other
    // word would pass unseen.
    if (key == kResource && !out.values[0].ends_with(".jar") && !out.values[0].ends_with(".py")) {
      return std::unexpected(
          Failure(line, fmt::format("{} must name a .jar or .py file, not \"{}\"", key,
                                    printable(out.values[0]))));
    }
    // Put on the command line, a word that starts with a dash, or holds "--name=" anywhere,
    // would be read as an option.
    if (key == kResource && out.values[0].starts_with('-')) {
      return std::unexpected(
          Failure(line, fmt::format("{} must not start with \"-\", as \"{}\" does", key,
                                    printable(out.values[0]))));
    }
    if (key == kResource && SplitInline(out.values[0]).name != out.values[0]) {
      return std::unexpected(Failure(
          line, fmt::format("{} must not hold an option written as --name=value, as \"{}\" does",
                            key, printable(out.values[0]))));
    }
    return out;
  }
  const OptionSpec* option = optionOfKey(key);
  if (option == nullptr) {
    std::string shown = printable(key);
    if (auto meant = nearKey(key, in_target)) {
      return std::unexpected(
          Failure(line, fmt::format("unknown key {} (did you mean {}?)", shown, *meant)));
    }
    return std::unexpected(Failure(line, fmt::format("unknown key {}", shown)));
  }
  if (option->secret) {
    return std::unexpected(
        Failure(line, fmt::format("{} is a secret, which a job file must not hold: give it on the "
                                  "command line ({} ...)",
                                  key, option->name)));
  }
  if (!isJobOption(*option)) {
    return std::unexpected(
        Failure(line, fmt::format("{} is not for a job file: give it on the command line", key)));
  }
  if (auto read = values(key, shapeOf(*option), node, line, out); !read) {
    return std::unexpected(read.error());
  }
  if (option->id == Opt::kConf) {
    if (auto clean = noSecret(key, out); !clean) return std::unexpected(clean.error());
  }
  return out;
}

platform::Status Decoder::Table(const toml::table& table, std::string_view source,
                                std::vector<JobEntry>& out, bool in_target) {
  for (const auto& [name, node] : table) {
    std::size_t line = name.source().begin.line;
    if (!in_target && name.str() == kTargetKey) {
      if (auto read = Targets(node, line); !read) return read;
      continue;
    }
    auto read = entry(name.str(), node, line, in_target);
    if (!read) return std::unexpected(read.error());
    read->source =
        in_target ? fmt::format("target {}", source) : fmt::format("file {}:{}", source, line);
    out.push_back(std::move(*read));
  }
  return {};
}

platform::Status Decoder::Targets(const toml::node& node, std::size_t line) {
  const toml::table* all = node.as_table();
  if (all == nullptr) {
    return std::unexpected(
        Failure(line, fmt::format("target must be a table of [target.NAME] tables, not {}",
                                  typeName(node.type()))));
  }
  for (const auto& [name, target] : *all) {
    const toml::table* table = target.as_table();
    std::size_t at = name.source().begin.line;
    if (table == nullptr) {
      return std::unexpected(
          Failure(at, fmt::format("target.{} must be a table, not {}", printable(name.str()),
                                  typeName(target.type()))));
    }
    std::vector<JobEntry> entries;
    if (auto read = Table(*table, name.str(), entries, true); !read) return read;
    targets.emplace_back(std::string(name.str()), std::move(entries));
  }
  return {};
}

std::string joined(const std::vector<std::string>& items, std::string_view between) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += between;
    out += item;
  }
  return out;
}

constexpr std::array<std::pair<datas::EngineId, datas::JobEngine>, datas::kJobEngineCount>
    kJobEngineIds = {{{datas::EngineId::kSpark, datas::JobEngine::kSpark},
                      {datas::EngineId::kFlink, datas::JobEngine::kFlink},
                      {datas::EngineId::kRay, datas::JobEngine::kRay}}};

std::optional<std::string_view> jobEngineName(datas::EngineId engine) {
  for (const auto& [id, job] : kJobEngineIds) {
    if (id == engine) return datas::FactsOf(job).name;
  }
  return std::nullopt;
}

}  // namespace

bool IsJobOption(const OptionSpec& option) { return isJobOption(option); }

bool IsJobArguments(std::string_view key) { return key == kArgs; }

bool IsSwitchKey(std::string_view key) {
  const OptionSpec* option = optionOfKey(key);
  return option != nullptr && shapeOf(*option) == Shape::kSwitch;
}

bool IsIntegerKey(std::string_view key) {
  const OptionSpec* option = optionOfKey(key);
  return option != nullptr && shapeOf(*option) == Shape::kInteger;
}

std::string PrintableJobText(std::string_view text) { return printable(text); }

std::string JoinedJobValues(const std::vector<std::string>& values, std::string_view between) {
  return joined(values, between);
}

std::string_view JobKeyOf(const OptionSpec& option) { return keyOf(option); }

std::string_view JobSampleValue(const OptionSpec& option) {
  switch (shapeOf(option)) {
    case Shape::kSwitch:
      return "true";
    case Shape::kInteger:
      return "7";
    case Shape::kRepeated:
      return "sample.key=1";
    default:
      return "sample";
  }
}

platform::Result<std::vector<JobEntry>> DecodeJobFile(std::string_view text, std::string_view path,
                                                      const std::optional<std::string>& target) {
  Decoder decoder(path);
  if (auto checked = utils::CheckTomlBeforeReading(text); !checked) {
    return std::unexpected(decoder.Failure(0, checked.error().Message()));
  }
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    return std::unexpected(decoder.Failure(
        e.source().begin.line, fmt::format("not TOML: {}", printable(e.description()))));
  }
  std::vector<JobEntry> entries;
  if (auto read = decoder.Table(root, path, entries, false); !read) {
    return std::unexpected(read.error());
  }
  if (target) {
    auto chosen = std::find_if(decoder.targets.begin(), decoder.targets.end(),
                               [&](const auto& named) { return named.first == *target; });
    if (chosen == decoder.targets.end()) {
      std::vector<std::string> names;
      for (const auto& named : decoder.targets) names.push_back(named.first);
      return std::unexpected(
          decoder.Failure(0, fmt::format("unknown target {} ({})", printable(*target),
                                         names.empty() ? "the file has no targets"
                                                       : "its targets: " + joined(names, ", "))));
    }
    for (JobEntry& over : chosen->second) {
      std::erase_if(entries, [&](const JobEntry& entry) { return entry.key == over.key; });
      entries.push_back(std::move(over));
    }
  }
  bool resource = std::any_of(entries.begin(), entries.end(),
                              [](const JobEntry& entry) { return entry.key == kResource; });
  for (const JobEntry& entry : entries) {
    if (entry.key == kArgs && !resource) {
      return std::unexpected(
          decoder.Failure(entry.line, "args needs a resource, the application they are given to"));
    }
  }
  sortEntries(entries);
  return entries;
}

platform::Result<std::vector<JobEntry>> ReadJobFile(const std::string& path,
                                                    const std::optional<std::string>& target) {
  auto text = utils::ReadSettingsFile(path);
  if (!text) {
    logging::Errorf("Failed to read the job file: {}", text.error().Message());
    return std::unexpected(text.error());
  }
  return DecodeJobFile(*text, path, target);
}

std::optional<std::string> JobValue(const std::vector<JobEntry>& entries, std::string_view key) {
  for (const JobEntry& entry : entries) {
    if (entry.key == key && entry.values.size() == 1) return entry.values[0];
  }
  return std::nullopt;
}

platform::Status CheckJobEngine(const std::vector<JobEntry>& file, std::string_view path,
                                datas::EngineId engine) {
  Decoder decoder(path);
  std::optional<std::string_view> name = jobEngineName(engine);
  if (!name) {
    return std::unexpected(decoder.Failure(
        0, fmt::format("a job file is for a {} submission, and the engine runs no jobs",
                       datas::kJobEngineTitles)));
  }
  for (const JobEntry& entry : file) {
    if (entry.key == kEngineKey || entry.key == kProfileKey) continue;
    std::vector<std::string> acting;
    if (entry.key == kResource || entry.key == kArgs) {
      if (engine == datas::EngineId::kSpark) continue;
      acting.push_back(std::string(*jobEngineName(datas::EngineId::kSpark)));
    } else {
      const OptionSpec* option = optionOfKey(entry.key);
      if (option == nullptr || datas::ActsOn(*option, engine)) continue;
      for (const auto& [id, job] : kJobEngineIds) {
        if (datas::ActsOn(*option, id)) acting.push_back(std::string(datas::FactsOf(job).name));
      }
    }
    return std::unexpected(decoder.Failure(
        entry.line,
        fmt::format("{} is a key of {}, not of {}", entry.key, joined(acting, " and "), *name)));
  }
  return {};
}

std::vector<JobEntry> CommandLineJob(const LineReading& reading) {
  std::vector<JobEntry> entries;
  auto take = [&](std::string_view name, std::string_view value) -> platform::Status {
    const OptionSpec* option = datas::FindOption(name);
    if (option == nullptr || !isJobOption(*option)) return {};
    std::string key(keyOf(*option));
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const JobEntry& entry) { return entry.key == key; });
    if (found == entries.end()) {
      entries.push_back({key, {}, false, "command line", 0});
      found = entries.end() - 1;
    }
    switch (shapeOf(*option)) {
      case Shape::kSwitch:
        found->values = {"true"};
        break;
      case Shape::kRepeated:
        found->many = true;
        found->values.emplace_back(value);
        break;
      case Shape::kList:
        found->many = true;
        found->values = platform::Split(value, ',');
        break;
      default:
        found->values = {std::string(value)};
        break;
    }
    return {};
  };
  for (const ScannedWord& word : reading.words) {
    if (!word.skipped) (void)take(word.name, word.value);
  }
  // Spark's application, where its scanner stopped; every word after it is an argument of the
  // application.
  if (!reading.refusal && reading.end.how == ScanEnd::How::kStopped) {
    entries.push_back({std::string(kResource), {reading.resource}, false, "command line", 0});
    if (!reading.application.empty()) {
      entries.push_back({std::string(kArgs), reading.application, true, "command line", 0});
    }
  }
  sortEntries(entries);
  return entries;
}

std::vector<JobEntry> ResolveJob(const std::vector<JobEntry>& file,
                                 const std::vector<JobEntry>& command_line) {
  std::vector<JobEntry> job = command_line;
  bool application = std::any_of(command_line.begin(), command_line.end(),
                                 [](const JobEntry& entry) { return entry.key == kResource; });
  for (const JobEntry& entry : file) {
    if (application && entry.key == kArgs) continue;
    bool given = std::any_of(command_line.begin(), command_line.end(),
                             [&](const JobEntry& other) { return other.key == entry.key; });
    if (!given) job.push_back(entry);
  }
  sortEntries(job);
  return job;
}

std::vector<std::string> JobArguments(const std::vector<JobEntry>& file, const CommandLine& line) {
  const datas::EngineId engine = line.reading.engine;
  const std::vector<JobEntry> command_line = CommandLineJob(line.reading);
  auto given = [&](std::string_view key) {
    return std::any_of(command_line.begin(), command_line.end(),
                       [&](const JobEntry& entry) { return entry.key == key; });
  };
  std::vector<std::string> out;
  std::vector<std::string> application;
  for (const JobEntry& entry : file) {
    if (entry.key == kEngineKey || entry.key == kProfileKey) continue;
    if (entry.key == kResource || entry.key == kArgs) {
      if (!given(kResource))
        application.insert(application.end(), entry.values.begin(), entry.values.end());
      continue;
    }
    const OptionSpec* option = optionOfKey(entry.key);
    if (option == nullptr || given(entry.key) || entry.values.empty()) continue;
    switch (shapeOf(*option)) {
      case Shape::kSwitch:
        out.emplace_back(option->name);
        if (!datas::TakesNoValue(*option, engine)) out.emplace_back("true");
        break;
      case Shape::kRepeated:
        for (const std::string& value : entry.values) {
          out.emplace_back(option->name);
          out.push_back(value);
        }
        break;
      case Shape::kList:
        out.emplace_back(option->name);
        out.push_back(joined(entry.values, ","));
        break;
      default:
        // An empty value would make the scanner read the next argument as the value.
        if (entry.values[0].empty()) break;
        out.emplace_back(option->name);
        out.push_back(entry.values[0]);
        break;
    }
  }
  out.insert(out.end(), line.words.begin(), line.words.end());
  out.insert(out.end(), application.begin(), application.end());
  return out;
}

std::vector<std::string> WithJobChoices(const std::vector<JobEntry>& file,
                                        const CommandLine& line) {
  std::vector<std::string> out;
  if (auto engine = JobValue(file, kEngineKey); engine && !line.engine_value) {
    out = {std::string(NameOf(Opt::kEngine)), *engine};
  }
  if (auto profile = JobValue(file, kProfileKey); profile && line.script.profile.empty()) {
    out.emplace_back(NameOf(Opt::kProfile));
    out.push_back(*profile);
  }
  out.insert(out.end(), line.words.begin(), line.words.end());
  return out;
}

}  // namespace cli
