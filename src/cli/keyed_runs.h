// The key of a submission on the engines whose list rows hold the run's settings (Flink,
// Ray): the entry that carries it, the list the look reads, and a run taken as this
// submission's own, shown as a submission's answer is.
#pragma once

#include <string>
#include <utility>

#include "cli/idempotency.h"
#include "cli/job_runs.h"
#include "cli/wait.h"
#include "datas/common.h"
#include "datas/run_records.h"
#include "platform/console.h"
#include "platform/json_document.h"
#include "platform/record.h"
#include "utils/client.h"
#include "utils/util.h"

namespace cli {

// A submission's answer for a run that was found, not started: the document says so.
template <class D>
struct ReusedRun : D {
  bool Reused = true;

  static constexpr auto Fields() {
    return platform::Table<ReusedRun>(platform::Embed<D>(),
                                      platform::Field("Reused", &ReusedRun::Reused));
  }
};

// The settings list a submission's key travels in.
template <class S>
datas::Strings& KeySettingsOf(S& submission) {
  if constexpr (requires { submission.FlinkConf; }) {
    return submission.FlinkConf;
  } else {
    return submission.Conf;
  }
}

// The engine's recent runs, read for the key; the answer is kept for the run it may reuse.
template <class S>
class KeyedRunList {
 public:
  using Answer = datas::Envelope<datas::RunList<S>>;

  KeyedRunList(utils::BaseClient& base, std::string_view action, std::string entry)
      : base_(base), action_(action), entry_(std::move(entry)) {}

  KeyLister Lister() {
    return [this](std::int64_t max_results) -> platform::Result<KeyList> {
      datas::ListJobRunsRequest request;
      request.WorkspaceId = base_.Connection->WorkspaceId;
      request.MaxResults = max_results;
      auto answer = base_.Client->template Call<Answer>(action_, request);
      if (!answer) return std::unexpected(answer.error());
      last_ = std::move(*answer);
      KeyList list;
      list.total = last_.Data.TotalCount;
      if (last_.Data.JobRuns) {
        for (auto& run : *last_.Data.JobRuns) {
          list.runs.push_back({run.JobRunId, run.Name, run.State, run.SubmitTime,
                               CarriesKey(KeySettingsOf(run.Submission), entry_)});
        }
      }
      return list;
    };
  }

  // The listed run as a submission's answer would have named it.
  datas::Envelope<datas::SubmittedRun<S>> AnswerFor(const std::string& run_id) const {
    datas::Envelope<datas::SubmittedRun<S>> answer;
    answer.RequestId = last_.RequestId;
    if (!last_.Data.JobRuns) return answer;
    for (const auto& run : *last_.Data.JobRuns) {
      if (run.JobRunId != run_id) continue;
      static_cast<datas::RunBlock&>(answer.Data) = run;
      answer.Data.ReleaseVersion = run.ReleaseVersion;
      answer.Data.Submission = run.Submission;
      break;
    }
    return answer;
  }

 private:
  utils::BaseClient& base_;
  std::string_view action_;
  std::string entry_;
  Answer last_;
};

}  // namespace cli
