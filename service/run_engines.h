// The service's rows of the job engines: the run record of each, in the order of the engine
// rows of datas/engines.h (checked when it compiles), and what a run of each holds while it
// runs. An engine whose runs follow the job-run pattern adds its submission to
// `JobRunEngines` and its usage below; its actions, its runs' life cycle, its test switch
// and its run page follow from those.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "datas/engines.h"
#include "datas/flink.h"
#include "datas/ray.h"
#include "datas/run_records.h"
#include "datas/spark.h"

namespace service {

using Engine = datas::JobEngine;

// Spark's runs have records of their own; every other engine's are the job-run pattern's.
template <class... S>
struct JobRunEnginesOf {
  using Records = std::variant<datas::GetJobRunResponseBodyJobRun, datas::RunOf<S>...>;
};
using JobRunEngines = JobRunEnginesOf<datas::FlinkDeploymentData, datas::RaySubmitData>;

// A run as its engine's answers report it. The records share their leading block of fields
// under the same names, which is what lets one life cycle serve all of them.
using RunRecord = JobRunEngines::Records;

// The engine whose runs record R describes.
template <class R>
inline constexpr Engine kEngineOf = R::kEngine;

namespace engines_detail {
template <class... R>
consteval bool inEngineOrder(const std::variant<R...>*) {
  std::size_t i = 0;
  return ((static_cast<std::size_t>(kEngineOf<R>) == i++) && ...);
}
}  // namespace engines_detail
static_assert(std::variant_size_v<RunRecord> == datas::kJobEngineCount,
              "one run record per job engine");
static_assert(engines_detail::inEngineOrder(static_cast<const RunRecord*>(nullptr)),
              "the run records follow the order of the job engine rows");

// Each factor is bounded so the products stay far from overflow.
inline std::int64_t BoundedCount(std::int64_t n) {
  return std::clamp<std::int64_t>(n, 0, 1'000'000);
}

// Compute units a run holds while it runs: its leading process plus all its workers.
inline std::int64_t UnitsOf(const datas::SparkSubmitData& d) {
  return BoundedCount(d.SparkDriverCores) +
         BoundedCount(d.SparkExecutorCores) * BoundedCount(d.SparkNumExecutors);
}
inline std::int64_t UnitsOf(const datas::FlinkDeploymentData& d) {
  return BoundedCount(d.JobCores) + BoundedCount(d.TaskCores) * BoundedCount(d.NumTasks);
}
inline std::int64_t UnitsOf(const datas::RaySubmitData& d) {
  return BoundedCount(d.RayHeadCores) +
         BoundedCount(d.RayWorkerCores) * BoundedCount(d.RayWorkerNum);
}
// GPUs, for the engines whose runs report them.
inline std::int64_t GpusOf(const datas::RaySubmitData& d) {
  return std::min<std::int64_t>(BoundedCount(d.RayWorkerGpus) * BoundedCount(d.RayWorkerNum),
                                1'000'000);
}

// The submission a run record echoes.
inline const datas::SparkSubmitData& SubmissionOf(const datas::GetJobRunResponseBodyJobRun& r) {
  return r.SparkSubmitData;
}
template <class S>
const S& SubmissionOf(const datas::RunOf<S>& r) {
  return r.Submission;
}

std::string_view EngineName(Engine engine);  // "spark", "flink", "ray"
std::optional<Engine> EngineFromName(std::string_view name);
// Every engine name, as a message lists them: "spark, flink or ray".
std::string EngineNames();

}  // namespace service
