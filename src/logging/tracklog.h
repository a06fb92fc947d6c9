// The track path of the log: error records sent as single UDP datagrams to a collector
// on 127.0.0.1, each "[L ip:name:pid]: " followed by the text and one zero byte.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace logging {

struct Params;

// Sends one track record with the given letter and already formatted body. Opens the
// connection on first use (guarded; a failed opening is retried by the next record).
platform::Status TrackLog(std::string_view letter, std::string_view body);

// The datagram bytes of one record, without sending: header, body and a final zero byte.
std::string TrackDatagram(const Params& params, std::string_view letter, std::string_view body);

namespace detail {
// Closes the track connection so the next record opens one with the current settings.
void ResetTrackConnection();
}  // namespace detail

}  // namespace logging
