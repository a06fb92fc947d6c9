#include "cli/script_options.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "cli/options.h"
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
constexpr Unit kUnits[] = {{"ms", 1, 0}, {"h", 3'600'000, 3}, {"m", 60'000, 2}, {"s", 1000, 1}};

platform::Error badDuration(std::string_view text, std::string_view why) {
  return platform::Error(fmt::format(
      "invalid duration \"{}\": {} (use for instance 90s, 30m, 1h30m or 500ms)", text, why));
}

// The options on the settings, by their rows' names; none for another option.
std::optional<platform::Status> applySettingsOption(ScriptOptions& options, std::string_view name,
                                                    std::string_view value) {
  auto is = [name](const OptionSpec* row) { return row != nullptr && row->name == name; };
  if (is(FindOption("--profile"))) {
    if (value.empty()) return platform::Fail("--profile needs the name of a profile");
    options.profile = std::string(value);
  } else if (is(FindOption("--show-config"))) {
    options.show_config = true;
  } else if (is(FindOption("--doctor"))) {
    options.doctor = true;
  } else if (is(FindOption("--init-config"))) {
    if (value.empty()) return platform::Fail("--init-config needs a folder");
    options.init_config = std::string(value);
  } else if (is(FindOption("--force"))) {
    options.force = true;
  } else {
    return std::nullopt;
  }
  return platform::Status{};
}

}  // namespace

bool IsScriptOption(std::string_view name) {
  const OptionSpec* option = FindOption(name);
  return option != nullptr && option->for_scripts;
}

platform::Result<std::chrono::milliseconds> ParseDuration(std::string_view text) {
  if (text.empty()) return std::unexpected(badDuration(text, "it is empty"));
  std::int64_t total = 0;
  int last_rank = 4;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::int64_t number = 0;
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
      if (number > kLongestDuration.count()) return std::unexpected(badDuration(text, "too long"));
      number = number * 10 + (rest[digits] - '0');
      ++digits;
    }
    if (digits == 0) return std::unexpected(badDuration(text, "a number is missing"));
    rest.remove_prefix(digits);
    std::int64_t unit_ms = 1000;
    int rank = 1;
    if (rest.empty()) {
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
    if (rank >= last_rank) return std::unexpected(badDuration(text, "units out of order"));
    last_rank = rank;
    if (number > kLongestDuration.count() / unit_ms) {
      return std::unexpected(badDuration(text, "too long"));
    }
    total += number * unit_ms;
    if (total > kLongestDuration.count()) return std::unexpected(badDuration(text, "too long"));
  }
  if (total == 0) return std::unexpected(badDuration(text, "it must be more than zero"));
  return std::chrono::milliseconds(total);
}

platform::Status ApplyScriptOption(ScriptOptions& options, std::string_view name,
                                   std::string_view value) {
  logging::Debugf("{} {}", name, value);
  if (name == kWaitOption) {
    options.wait = true;
    return {};
  }
  if (auto settings = applySettingsOption(options, name, value)) return *settings;
  if (name == "--output") {
    if (value == "text") {
      options.output = OutputFormat::kText;
    } else if (value == "json") {
      options.output = OutputFormat::kJson;
    } else {
      return platform::Fail(fmt::format("--output takes text or json, not \"{}\"", value));
    }
    return {};
  }
  auto duration = ParseDuration(value);
  if (!duration) return platform::Fail(fmt::format("{}: {}", name, duration.error().Message()));
  if (name == "--timeout") {
    options.timeout = *duration;
  } else if (*duration < kMinPollInterval) {
    return platform::Fail(fmt::format("--poll-interval must be at least {} ms, not \"{}\"",
                                      kMinPollInterval.count(), value));
  } else {
    options.poll_interval = *duration;
  }
  return {};
}

OptionHandler WithScriptOptions(ScriptOptions& options, OptionHandler engine) {
  return [&options, engine = std::move(engine)](std::string_view name,
                                                std::string_view value) -> platform::Status {
    if (IsScriptOption(name)) return ApplyScriptOption(options, name, value);
    return engine(name, value);
  };
}

}  // namespace cli
