// A new run of an earlier one: the earlier run's submission as the service keeps it, each
// field the command line sets replaced by the command line's value. Written once over the
// engines' submission records, so every field of a record comes along, those no option sets
// included.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli/job_file.h"
#include "datas/options.h"
#include "logging/log.h"
#include "platform/error.h"
#include "platform/record.h"
#include "utils/client.h"
#include "utils/util.h"

namespace cli {

namespace rerun_detail {

template <class S, class C, class T>
void overlay(S& earlier, const S& given, const S& unset, const platform::FieldEntry<C, T>& entry) {
  if (!(given.*entry.member == unset.*entry.member)) earlier.*entry.member = given.*entry.member;
}

}  // namespace rerun_detail

// Sets in `earlier` each field in which `given` (the command line's record) differs from
// `unset` (the record of a command line that gives nothing).
template <class S>
void OverlayGiven(S& earlier, const S& given, const S& unset) {
  std::apply(
      [&](const auto&... entry) { (rerun_detail::overlay(earlier, given, unset, entry), ...); },
      S::Fields().entries);
}

// Refuses a run whose record holds no submission to submit again, naming what is missing.
template <class S>
platform::Status RequireSubmission(const S& submission, std::string_view run_id,
                                   std::string_view key) {
  if (platform::ToJson(submission) != platform::ToJson(S{})) return {};
  logging::Errorf("run {} has no {} to submit again", run_id, key);
  return platform::Fail(
      fmt::format("run {} has no submission data ({}) to submit again", run_id, key));
}

namespace rerun_detail {

// A field's value as a job's values, and whether it is an array; none for a field no option
// gives as such (a map).
template <class T>
std::optional<std::pair<std::vector<std::string>, bool>> jobValues(const T& value) {
  using Values = std::vector<std::string>;
  if constexpr (std::is_same_v<T, std::string>) {
    return std::pair{Values{value}, false};
  } else if constexpr (std::is_same_v<T, bool>) {
    return std::pair{value ? Values{"true"} : Values{}, false};
  } else if constexpr (std::is_integral_v<T>) {
    return std::pair{Values{std::to_string(value)}, false};
  } else if constexpr (std::is_same_v<T, std::optional<Values>>) {
    return std::pair{value.value_or(Values{}), true};
  } else {
    return std::nullopt;
  }
}

template <class S, class C, class T>
void takeField(std::vector<JobEntry>& out, const datas::OptionSpec& option, const S& earlier,
               const S& probe, const S& unset, const platform::FieldEntry<C, T>& entry,
               const std::string& source) {
  auto values = jobValues(earlier.*entry.member);
  if (!values || probe.*entry.member == unset.*entry.member) return;
  if (earlier.*entry.member == unset.*entry.member || values->first.empty()) return;
  std::string key(JobKeyOf(option));
  for (const JobEntry& taken : out) {
    if (taken.key == key) return;
  }
  out.push_back({key, std::move(values->first), values->second, source, 0});
}

}  // namespace rerun_detail

// The earlier run's submission as a job: for each option of the engine, the field its value
// lands in (found by giving it to a fresh command-line record), with the earlier run's value.
template <class Submit, class S, class RecordOf>
std::vector<JobEntry> JobOfSubmission(const S& earlier, RecordOf record,
                                      const std::string& source) {
  std::vector<JobEntry> out;
  const Submit unset{};
  // The probes are no option of the run's: they leave no trace in the log.
  const std::int64_t level = logging::GetLevel();
  logging::SetLevel(logging::kFatal + 1);
  for (const datas::OptionSpec& option : datas::Options()) {
    if (!IsJobOption(option) || !datas::ActsOn(option, Submit::kEngine) ||
        option.id == datas::Opt::kEngine || option.id == datas::Opt::kProfile) {
      continue;
    }
    Submit probe{};
    (void)probe.Handle(option.name, JobSampleValue(option));
    std::apply(
        [&](const auto&... entry) {
          (rerun_detail::takeField(out, option, earlier, record(probe), record(unset), entry,
                                   source),
           ...);
        },
        S::Fields().entries);
  }
  logging::SetLevel(level);
  return out;
}

// Reads the earlier run for real even in a dry run, whose request is the new run's start.
template <class Fetch>
auto FetchEarlierRun(utils::BaseClient& base, Fetch fetch) {
  auto saved = std::move(base.Client->DryRun);
  base.Client->DryRun = nullptr;
  auto answer = fetch();
  base.Client->DryRun = std::move(saved);
  return answer;
}

}  // namespace cli
