// A retry that finds its own run: a submission given a key carries it in its run's settings
// and, before sending, looks for a recent run of the same name that carries it. The service
// keeps no token of its own, so the look is a list (and, for Spark, whose list rows hold no
// settings, one read per run of that name). It protects sequential retries only: two callers
// at the same instant both see nothing and both submit, which the look after the submission
// can only report.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datas/common.h"
#include "datas/engines.h"
#include "datas/options.h"
#include "platform/error.h"

namespace cli {

inline constexpr std::string_view kKeyVariable = "CUMULANE_IDEMPOTENCY_KEY";
inline constexpr std::string_view kKeyOption = datas::NameOf(datas::Opt::kIdempotencyKey);
// The setting that carries the key, by engine: Spark's settings all start "spark.".
inline constexpr std::string_view kSparkKeySetting = "spark.cumulane.idempotencyKey";
inline constexpr std::string_view kRunKeySetting = "cumulane.idempotency-key";

inline constexpr std::int64_t kDefaultKeyScan = 200;
inline constexpr std::int64_t kMaxKeyScan = 1000;
inline constexpr std::chrono::milliseconds kDefaultKeyWindow = std::chrono::hours(24);
// The most runs of the same name a Spark look reads one by one.
inline constexpr std::size_t kMaxKeyReads = 20;
inline constexpr std::size_t kMaxKeyLength = 64;

struct KeyOptions {
  std::optional<std::string> key;  // the option's, else the variable's once checked
  std::int64_t scan = kDefaultKeyScan;
  std::chrono::milliseconds window = kDefaultKeyWindow;
  bool never_rerun = false;
  bool tuned = false;  // --key-scan, --key-window or --key-policy given
  // A key option given to an engine that takes none.
  std::optional<std::string> misplaced;
  // The exit status of a look that refused to submit (never-rerun), else 0.
  int refusal_exit = 0;

  bool Active() const { return key.has_value(); }
};

bool IsKeyOption(datas::Opt option);
platform::Status ApplyKeyOption(KeyOptions& options, const datas::OptionSpec& option,
                                std::string_view value);
// The command line's mistakes: a key option outside a Spark, Flink or Ray submission, a key
// of other characters or length, --key-* without a key. Takes the variable when the option is
// absent, for a submission of those engines only.
platform::Status CheckKeyOptions(KeyOptions& options, datas::EngineId engine,
                                 std::string_view action);

// "spark.cumulane.idempotencyKey=KEY" or "cumulane.idempotency-key=KEY".
std::string KeySetting(datas::JobEngine engine, std::string_view key);
// Whether the settings hold exactly that entry.
bool CarriesKey(const datas::Strings& settings, std::string_view entry);
// Before the entry is added last: the name (--name is required) and no entry of the user's
// under the same setting name.
platform::Status PrepareKeyedSubmission(datas::JobEngine engine, std::string_view name,
                                        const datas::Strings& settings);

// One run as the look reads it; `carries` is unknown for a Spark list row until it is read.
struct KeyRun {
  std::string id;
  std::string name;
  std::string state;
  std::string submit_time;
  std::optional<bool> carries;
};
struct KeyList {
  std::vector<KeyRun> runs;  // newest first
  std::int64_t total = 0;
};
using KeyLister = std::function<platform::Result<KeyList>(std::int64_t max_results)>;
// Reads one run whose list row cannot say (Spark); fills `carries` and the state.
using KeyReader = std::function<platform::Result<KeyRun>(const KeyRun& row)>;

enum class KeyDecision { kSubmit, kReuse, kResubmit };
struct KeyLook {
  KeyDecision decision = KeyDecision::kSubmit;
  std::string run_id;  // the newest run carrying the key, when one does
  std::string state;
  std::vector<std::string> seen;  // the runs of the same name in the window
};

struct KeySubject {
  const KeyOptions* options;
  std::string_view name;
  std::string_view entry;  // the setting as carried
  std::string_view zone;   // ServiceTimeZone
};

// The look before sending, with its decision said on standard error (and as an event): an
// error when it cannot rule out an earlier run, when it may not submit again
// (options.refusal_exit set), or when the look itself failed; nothing is sent then.
platform::Result<KeyLook> LookBeforeSubmitting(KeyOptions& options, const KeySubject& subject,
                                               const KeyLister& list, const KeyReader& read);

// The look after the submission: another run carrying the key is named on standard error.
// Never fails: the run is submitted whatever it finds.
void LookAfterSubmitting(const KeySubject& subject, std::string_view submitted,
                         const KeyLook& before, const KeyLister& list, const KeyReader& read);

// The look's decision as an event, once the events have named the run (or before the ending
// of a submission that was not sent); false when standard output refused it.
bool WriteKeyEvent();

// The line after an unknown outcome, with or without a key.
std::string_view UnknownOutcomeAdvice(bool keyed);

}  // namespace cli
