#include "cli/script_options.h"

#include <fmt/format.h>

#include <cstdint>
#include <utility>

#include "cli/argument_rules.h"
#include "logging/log.h"

namespace cli {
namespace {

// A time limit of years is a mistake, and the arithmetic on it must not overflow.
constexpr std::chrono::milliseconds kLongestDuration = std::chrono::hours(24 * 366);

struct Unit {
  std::string_view name;
  std::int64_t ms;
  int rank;  // units must come largest first, each once
};
// The parser takes the first name the text starts with, so "ms" has to stand before "m". Otherwise
// "500ms" would be read as 500 minutes followed by a stray "s".
constexpr Unit kUnits[] = {{"ms", 1, 0}, {"h", 3'600'000, 3}, {"m", 60'000, 2}, {"s", 1000, 1}};

platform::Error badDuration(std::string_view text, std::string_view why) {
  return platform::Error(fmt::format(
      "invalid duration \"{}\": {} (use for instance 90s, 30m, 1h30m or 500ms)", text, why));
}

}  // namespace

bool IsScriptOption(std::string_view name) {
  const OptionSpec* option = FindOption(name);
  return option != nullptr && option->for_scripts;
}

// Each turn of the loop reads one number with its unit and adds it to the total in milliseconds:
// "1h30m" gives 3,600,000 and then 1,800,000, in all 5,400,000.
platform::Result<std::chrono::milliseconds> ParseDuration(std::string_view text) {
  if (text.empty()) return std::unexpected(badDuration(text, "it is empty"));
  std::int64_t total = 0;
  // One above the highest rank, so whichever unit comes first is accepted; 4 also tells that no
  // part has been read yet.
  int last_rank = 4;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::int64_t number = 0;
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
      // Tested before each further digit, so the number is at most 31,622,400,000 when multiplied
      // by ten and cannot overflow however many digits follow.
      if (number > kLongestDuration.count()) return std::unexpected(badDuration(text, "too long"));
      number = number * 10 + (rest[digits] - '0');
      ++digits;
    }
    if (digits == 0) return std::unexpected(badDuration(text, "a number is missing"));
    rest.remove_prefix(digits);
    std::int64_t unit_ms = 1000;
    int rank = 1;
    if (rest.empty()) {
      // A number without a unit is taken as seconds only when it is the whole text: "90" gives
      // 90,000 ms, while "1h30" is refused. The rank is tested as well because "0h30" still has a
      // total of zero here.
      if (total != 0 || last_rank != 4) {
        return std::unexpected(badDuration(text, "the last number has no unit"));
      }
    } else {
      const Unit* found = nullptr;
      for (const Unit& unit : kUnits) {
        if (rest.starts_with(unit.name)) {
          found = &unit;
          break;
        }
      }
      if (found == nullptr) return std::unexpected(badDuration(text, "unknown unit"));
      unit_ms = found->ms;
      rank = found->rank;
      rest.remove_prefix(found->name.size());
    }
    // Equal ranks are refused too, so "1m1m" fails just as "1m1h" does.
    if (rank >= last_rank) return std::unexpected(badDuration(text, "units out of order"));
    last_rank = rank;
    // Dividing the limit avoids a product that could overflow; for hours the largest number let
    // through is 8784.
    if (number > kLongestDuration.count() / unit_ms) {
      return std::unexpected(badDuration(text, "too long"));
    }
    total += number * unit_ms;
    // Parts that each fit can still be too long together, as in "8784h1m".
    if (total > kLongestDuration.count()) return std::unexpected(badDuration(text, "too long"));
  }
  if (total == 0) return std::unexpected(badDuration(text, "it must be more than zero"));
  return std::chrono::milliseconds(total);
}

namespace {

struct Format {
  std::string_view word;
  OutputFormat format;
};
constexpr Format kFormats[] = {{"text", OutputFormat::kText},
                               {"json", OutputFormat::kJson},
                               {"jsonl", OutputFormat::kJsonLines},
                               {"toml", OutputFormat::kToml}};

platform::Status applyOutput(ScriptOptions& options, std::string_view name,
                             std::string_view value) {
  for (const Format& format : kFormats) {
    if (format.word == value) {
      options.output = format.format;
      return {};
    }
  }
  return platform::Fail(fmt::format("{} takes text, json or jsonl, not \"{}\"", name, value));
}

// An id other than kTimeout is treated as the poll interval, so callers must pass one of these
// two. The time limit has no lower bound beyond being more than zero, whereas a poll interval of
// 50ms is refused.
platform::Status applyDuration(ScriptOptions& options, const OptionSpec& option,
                               std::string_view value) {
  auto duration = ParseDuration(value);
  if (!duration) {
    return platform::Fail(fmt::format("{}: {}", option.name, duration.error().Message()));
  }
  if (option.id == datas::Opt::kTimeout) {
    options.timeout = *duration;
  } else if (*duration < kMinPollInterval) {
    return platform::Fail(fmt::format("{} must be at least {} ms, not \"{}\"", option.name,
                                      kMinPollInterval.count(), value));
  } else {
    options.poll_interval = *duration;
  }
  return {};
}

}  // namespace

platform::Status ApplyScriptOption(ScriptOptions& options, std::string_view name,
                                   std::string_view value) {
  logging::Debugf("{} {}", name, value);
  return SetScriptOption(options, name, value);
}

platform::Status SetScriptOption(ScriptOptions& options, std::string_view name,
                                 std::string_view value) {
  const OptionSpec* option = FindOption(name);
  switch (option == nullptr || !option->for_scripts ? datas::Opt::kCount : option->id) {
    case datas::Opt::kWait:
      options.wait = true;
      return {};
    case datas::Opt::kDryRun:
      options.dry_run = true;
      return {};
    case datas::Opt::kCancelOnExit:
      options.cancel_on_exit = true;
      return {};
    case datas::Opt::kOutput:
      return applyOutput(options, name, value);
    case datas::Opt::kTimeout:
    case datas::Opt::kPollInterval:
      return applyDuration(options, *option, value);
    case datas::Opt::kProfile:
      if (value.empty()) return platform::Fail(fmt::format("{} needs the name of a profile", name));
      options.profile = std::string(value);
      return {};
    case datas::Opt::kShowConfig:
      options.show_config = true;
      return {};
    case datas::Opt::kDoctor:
      options.doctor = true;
      return {};
    case datas::Opt::kInitConfig:
      options.init_config = std::string(value);
      return {};
    case datas::Opt::kForce:
      options.force = true;
      return {};
    case datas::Opt::kFromFile:
      if (value.empty()) return platform::Fail(fmt::format("{} needs a job file", name));
      options.from_file = std::string(value);
      return {};
    case datas::Opt::kTarget:
      if (value.empty()) return platform::Fail(fmt::format("{} needs the name of a target", name));
      options.target = std::string(value);
      return {};
    case datas::Opt::kShowJob:
      options.show_job = true;
      return {};
    case datas::Opt::kRerun:
      if (value.empty()) return platform::Fail(fmt::format("{} needs the id of a run", name));
      options.rerun = std::string(value);
      return {};
    default:
      break;
  }
  return platform::Fail(fmt::format("{} is no option for scripts", name));
}

// The returned handler keeps a reference to the options, so they must outlive it; the engine's
// handler is moved in and owned by it.
OptionHandler WithScriptOptions(ScriptOptions& options, OptionHandler engine) {
  return [&options, engine = std::move(engine)](std::string_view name,
                                                std::string_view value) -> platform::Status {
    if (IsScriptOption(name)) return ApplyScriptOption(options, name, value);
    return engine(name, value);
  };
}

}  // namespace cli
