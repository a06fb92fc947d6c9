// The API actions the service answers, one function each, found by name in one table, and
// the helpers that write their answers with the shared record codec.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/record.h"
#include "service/exchange.h"

namespace service {

class State;
struct Options;

// One call of an action, after its signature and its action name were checked: the request
// and what an action reads or changes, never the router that found it.
struct ActionCall {
  State& state;
  const Options& options;
  const std::string& base_url;        // the service's own address, for the run pages
  const std::string& spark_password;  // the workspace's, as its details show it
  const Incoming& in;
  const std::string& request_id;
  // A list leaves out the runs submitted this recently (the list-lag fault).
  std::chrono::milliseconds list_lag{0};
};

struct Action {
  std::string_view name;
  std::string_view method;  // "POST" with a JSON body, or "GET" with query parameters
  Outgoing (*answer)(const ActionCall&);
};

// The action of that name, or none.
const Action* FindAction(std::string_view name);

// The common envelope with no data: a failure (or a bare success) of any action.
Outgoing EnvelopeAnswer(int http_status, std::int64_t code, std::string message,
                        std::string request_id);

template <class R>
Outgoing JsonAnswer(const R& record, int http_status = 200) {
  Outgoing out;
  out.status = http_status;
  out.body = platform::ToJson(record);
  return out;
}

}  // namespace service
