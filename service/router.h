// Turns one received request into the answer: the signed API on "/" (signature, action
// checks, fault switches, the action itself) and the unsigned test switches on "/admin/".
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "service/exchange.h"
#include "service/faults.h"
#include "service/journal.h"
#include "service/limits.h"
#include "service/records.h"
#include "service/service_options.h"

namespace service {

struct Action;
class State;

// The paths the service answers, as the HTTP library's patterns (each matched against the
// whole path); anything else gets a 404 envelope. The last covers the browser pages: "/ui",
// "/ui/" and "/ui/" followed by a run id of any characters.
inline constexpr std::string_view kUiPattern = R"(/ui(/[\s\S]*)?)";
inline constexpr std::string_view kGetPaths[] = {"/", "/admin/requests", kUiPattern};
inline constexpr std::string_view kPostPaths[] = {"/",
                                                  "/admin/fault",
                                                  "/admin/fault/clear",
                                                  "/admin/log",
                                                  "/admin/run",
                                                  "/admin/volume",
                                                  "/admin/sync-job",
                                                  "/admin/clock",
                                                  "/admin/next-run",
                                                  "/admin/requests/clear"};

// The journal readers served at once; another one is asked to come back.
inline constexpr std::size_t kJournalReaders = 4;

// One line of GET /admin/requests, written once when the request is recorded; every reader
// sends the same text.
struct JournalLine {
  std::shared_ptr<const std::string> text;
  std::size_t Bytes() const { return text->size() + kJournalLineCost; }
  static constexpr std::size_t kJournalLineCost = 64;  // the pointer and its control block
};

class Router {
 public:
  Router(const Options& options, std::string base_url);
  ~Router();

  Outgoing Handle(const Incoming& in);
  // The envelope for an answer the HTTP library decided on (unknown path, body too large),
  // with the message that goes with the status unless one is given.
  Outgoing LibraryError(int status, const Incoming& in, std::string message = {});
  // Cuts short the slow answers of delay faults.
  void Stop() { stopping_ = true; }

  // The pieces the action handlers work with.
  const Options& options() const { return options_; }
  const std::string& baseUrl() const { return base_url_; }
  const std::string& sparkPassword() const { return spark_password_; }
  State& state() { return *state_; }

 private:
  Outgoing api(const Incoming& in);
  Outgoing admin(const Incoming& in);
  Outgoing ui(const Incoming& in);
  Outgoing withFault(const Action& action, const Incoming& in, const std::string& request_id);
  void record(const Incoming& in, const std::string& action, int status);
  void sleepFor(std::int64_t ms) const;

  Outgoing adminFault(const Incoming& in);
  Outgoing adminLog(const Incoming& in);
  Outgoing adminRun(const Incoming& in);
  Outgoing adminVolume(const Incoming& in);
  Outgoing adminSyncJob(const Incoming& in);
  Outgoing adminClock(const Incoming& in);
  Outgoing adminNextRun(const Incoming& in);
  Outgoing adminRequests();

  const Options options_;
  const std::string base_url_;
  const std::string spark_password_;
  // Held apart, so that the HTTP side compiles without every engine's records.
  std::unique_ptr<State> state_;
  FaultTable faults_;
  Journal<JournalLine> journal_;
  Places journal_readers_{kJournalReaders};
  std::atomic<bool> stopping_{false};
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace service
