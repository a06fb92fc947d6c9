// Options as data: each engine's command line is a table from option name to a typed
// effect on its parsed record (text, integer, comma list, action with target, listing
// count, flag, conf), applied by one function that also writes the debug record.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/argument_rules.h"
#include "logging/log.h"
#include "platform/error.h"
#include "platform/strings.h"

namespace cli {

// What one option does to the record S; `name` is the option as its row writes it.
template <class S>
using Effect = std::function<platform::Status(S& s, std::string_view name, std::string_view value)>;

// An effect table's row: the option, named by its row so that its spelling stands once, and
// what it does.
template <class S>
struct OptionRow {
  datas::Opt option;
  Effect<S> apply;
};

// Writes the debug record every option gets, then applies the table's row for the option
// row of the name, or the fallback for a known option the table does not list.
template <class S>
platform::Status Apply(std::span<const OptionRow<S>> table, const Effect<S>& fallback, S& s,
                       std::string_view name, std::string_view value) {
  logging::Debugf("{} {}", name, LoggedValue(name, value));
  if (const datas::OptionSpec* option = datas::FindOption(name)) {
    for (const OptionRow<S>& row : table) {
      if (row.option == option->id) return row.apply(s, name, value);
    }
  }
  return fallback(s, name, value);
}

// The names an engine acts on: its table's rows, then its no-value options the table does
// not list and the shared list action's options it takes, each once. The completion and the manual
// read this, so they follow the table.
template <class S>
std::vector<std::string_view> OptionNames(std::span<const OptionRow<S>> table,
                                          datas::EngineId engine) {
  std::vector<std::string_view> names;
  for (const OptionRow<S>& row : table) {
    std::string_view name = datas::NameOf(row.option);
    if (!Contains(names, name)) names.push_back(name);
  }
  for (const OptionSpec& option : datas::Options()) {
    bool no_value = datas::TakesNoValue(option, engine) && !option.for_scripts;
    bool shared_list = option.for_lists && datas::ActsOn(option, engine);
    if ((no_value || shared_list) && !Contains(names, option.name)) {
      names.push_back(option.name);
    }
  }
  return names;
}

// The field a path of member pointers leads to: Field(s, &S::Data, &Data::Name).
template <class S, class... Path>
auto& Field(S& s, Path... path) {
  return (s.*....*path);
}

template <class... Path>
auto Text(Path... path) {
  return [=](auto& s, std::string_view, std::string_view value) -> platform::Status {
    Field(s, path...) = std::string(value);
    return {};
  };
}

// An integer read leniently: text that is no number gives 0, a number out of range the
// nearest limit.
template <class... Path>
auto LenientInt(Path... path) {
  return [=](auto& s, std::string_view, std::string_view value) -> platform::Status {
    Field(s, path...) = platform::ParseInt(value).value;
    return {};
  };
}

// An integer that must be one: otherwise the failure `refuse` makes of name and value.
using IntRefusal = std::function<platform::Error(std::string_view name, std::string_view value)>;

// The refusal of the job engines: logged and returned with the same text.
inline platform::Error MustInt(std::string_view name, std::string_view value) {
  std::string message = fmt::format("{}, Invalid value for option: {}, must int", name, value);
  logging::Errorf("{}", message);
  return platform::Error(message);
}

template <class... Path>
auto StrictInt(IntRefusal refuse, Path... path) {
  return [=](auto& s, std::string_view name, std::string_view value) -> platform::Status {
    platform::IntReading reading = platform::ParseInt(value);
    if (!reading.ok) return std::unexpected(refuse(name, value));
    Field(s, path...) = reading.value;
    return {};
  };
}

// A comma list: every piece kept, none trimmed; a later option replaces the list.
template <class... Path>
auto CommaList(Path... path) {
  return [=](auto& s, std::string_view, std::string_view value) -> platform::Status {
    Field(s, path...) = platform::Split(value, ',');
    return {};
  };
}

// A flag set by the option whatever its value says.
template <class... Path>
auto Flag(Path... path) {
  return [=](auto& s, std::string_view, std::string_view) -> platform::Status {
    Field(s, path...) = true;
    return {};
  };
}

// An action option with a target: the action word of the name, and the value as target.
inline auto ActionWithTarget() {
  return [](auto& s, std::string_view name, std::string_view value) -> platform::Status {
    s.Action = ActionWord(name);
    s.TargetJrId = std::string(value);
    return {};
  };
}

// An action option with a target whose action word is not its name ("--delete" kills).
inline auto ActionWithTarget(std::string_view word) {
  return [action = std::string(word)](auto& s, std::string_view,
                                      std::string_view value) -> platform::Status {
    s.Action = action;
    s.TargetJrId = std::string(value);
    return {};
  };
}

// An action option without a value.
inline auto ActionOnly() {
  return [](auto& s, std::string_view name, std::string_view) -> platform::Status {
    s.Action = ActionWord(name);
    return {};
  };
}

// "--list": the listing action and its count, 10 when no count follows.
inline auto ListWithCount() {
  return [](auto& s, std::string_view name, std::string_view value) -> platform::Status {
    s.Action = ActionWord(name);
    s.MaxResults = value.empty() ? 10 : platform::ParseInt(value).value;
    return {};
  };
}

// A "--conf key=value" appended whole; a value without "=" is refused.
template <class... Path>
auto AppendConf(Path... path) {
  return [=](auto& s, std::string_view, std::string_view value) -> platform::Status {
    if (value.find('=') == std::string_view::npos) {
      return platform::Fail("Invalid conf option: " + std::string(value));
    }
    auto& list = Field(s, path...);
    if (!list) list.emplace();
    list->emplace_back(value);
    return {};
  };
}

// Accepted and dropped without a word.
inline auto Ignore() {
  return [](auto&, std::string_view, std::string_view) -> platform::Status { return {}; };
}

// A known option this engine does not act on: logged, and it passes with its value.
inline auto LogUnknown() {
  return [](auto&, std::string_view name, std::string_view) -> platform::Status {
    logging::Errorf("Unknown option: {}", name);
    return {};
  };
}

// Both effects, the first one's failure stopping the second.
template <class A, class B>
auto Then(A first, B second) {
  return [=](auto& s, std::string_view name, std::string_view value) -> platform::Status {
    if (auto done = first(s, name, value); !done) return done;
    return second(s, name, value);
  };
}

}  // namespace cli
