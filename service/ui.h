// The pages a browser opens on the service: one page per run of any engine (figures,
// submission, the tail of its log) and the list of runs. Plain server-rendered HTML with a
// little inline CSS: no script and nothing fetched from elsewhere, so it works offline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/state.h"

namespace service::ui {

// Lines of a run's log its page shows: the last ones.
inline constexpr std::int64_t kLogTailLines = 200;
// Runs the list page shows at most; a preloaded service may hold many thousands.
inline constexpr std::size_t kListLimit = 500;
// How often a page of a run that has not finished reloads itself.
inline constexpr int kRefreshSeconds = 3;

// Text made safe for HTML element content and quoted attribute values. Every value that
// comes from a run passes through here.
std::string EscapeHtml(std::string_view text);

// The page of one run, with `log_total` the lines its log holds now and `now` the service's
// time, which a run still running has run until.
std::string RunPage(const RunRecord& record, std::int64_t log_total, Clock::time_point now);

// A time of a run as its page shows it: "2026-12-15 08:00:00 UTC+08:00". The service's own
// times carry no zone and are this machine's local time; one that carries an offset keeps it.
// Text that is no time is shown as it is.
std::string ZonedTime(std::string_view text);

// How long a run ran, from its start and end times (`now` when it has not ended):
// "1 h 2 min 5 s". Empty when it has not started or its times cannot be read.
std::string RunningTime(std::string_view start, std::string_view end, Clock::time_point now);

// The runs of `page`, newest first, each linked to its page. `workspace` and `engine` are the
// filters the list was asked for (empty or absent: all).
std::string ListPage(const Page<RunRecord>& page, std::string_view workspace,
                     std::optional<Engine> engine);

// A page that only says what went wrong, with a way back to the list.
std::string MessagePage(std::string_view title, std::string_view message);

}  // namespace service::ui
