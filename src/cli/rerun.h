// A new run of an earlier one: the earlier run's submission as the service keeps it, each
// field the command line sets replaced by the command line's value. Written once over the
// engines' submission records, so every field of a record comes along, those no option sets
// included.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <tuple>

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

// Reads the earlier run for real even in a dry run, whose request is the new run's start.
template <class Fetch>
auto FetchEarlierRun(utils::BaseClient& base, Fetch fetch) {
  auto saved = base.Client->DryRun;
  base.Client->DryRun = utils::Client::DryRunForm::kOff;
  auto answer = fetch();
  base.Client->DryRun = saved;
  return answer;
}

}  // namespace cli
