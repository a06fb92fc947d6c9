// Events for schedulers (--output jsonl): one JSON object a line on standard output, written
// as each thing happens, so that a scheduler learns a run's id as soon as the run exists, sees
// its states, retries and driver-log lines, and last how it ended with the exit status.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/json_document.h"

namespace cli::events {

// The version of the events' shape, in the first line.
inline constexpr int kSchema = 1;

// Turns the events on for the run, naming its engine.
void Start(std::string_view engine);
bool On();

// Each writes one line and says whether standard output took it. The first line of a run is
// "submitted", also when a wait follows a run that already exists, so that a scheduler reads
// the id from one event whatever started the run.
bool Named(std::string_view event, std::string_view run_id);
bool State(std::string_view run_id, std::string_view state);
bool Retry(std::string_view run_id, int attempt, std::string_view reason,
           std::chrono::milliseconds pause);
// Notes the last state and name seen of the run, for the ending.
void Saw(std::string_view state, std::string_view name);
// The driver log's text, one event per line, of the run named first.
bool LogLines(std::string_view text);

// How it all ended: the exit status the process ends with, the last state and name seen, and
// the service's last record of the run ({} when none came).
struct Ending {
  std::string_view run_id;
  int exit_status = 0;
  std::string_view reason;
  std::string_view message;
};
bool Ended(const Ending& ending, const platform::JsonDocument& record);

// A time as RFC 3339 in UTC with milliseconds: "2026-12-16T06:12:18.123Z".
std::string Rfc3339(std::chrono::system_clock::time_point when);

}  // namespace cli::events
