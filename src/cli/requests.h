// Request records that several engines build the same way.
#pragma once

#include <string_view>

#include "datas/common.h"

namespace cli {

// One cancel request for every id of a comma-separated target (pieces kept as written,
// empty ones included), each of the engine's job type: the form a person types.
datas::CancelJobRunRequest CancelRequest(std::string_view workspace, std::string_view target,
                                         std::string_view job_type);

// What an id the service named cannot be sent as: a service that splits its cancel's ids at
// commas or blanks would read another run in it, and a control character is no id.
inline constexpr std::string_view kUncarriableRunId =
    "not sent: the service named an id no request can carry";

// Whether an id the service named can stand alone in a request: no comma, no blank and no
// control character (C0, DEL or C1).
bool CarriableRunId(std::string_view id);

// The cancel of one run whose id the service named (a list row, a submission or a status
// answer): the id is one element, whatever it holds.
datas::CancelJobRunRequest CancelRequestOfRun(std::string_view workspace, std::string_view id,
                                              std::string_view job_type);

}  // namespace cli
