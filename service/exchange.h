// One request as the service received it and the answer it chose, apart from the HTTP
// library, so the routing and the signature check read plain data.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/strings.h"

namespace service {

struct Incoming {
  std::string method;
  std::string path;    // decoded path, without the query
  std::string target;  // the request line's target as received: path, "?" and raw query
  std::vector<std::pair<std::string, std::string>> headers;  // names as received
  std::map<std::string, std::string> query;                  // decoded; first value of a key
  std::string body;

  // Every value of a header, matched without regard to letter case, in received order.
  std::vector<std::string> HeaderValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
      if (platform::EqualFold(key, name)) values.push_back(value);
    }
    return values;
  }

  // The first value of a header, or empty.
  std::string Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (platform::EqualFold(key, name)) return value;
    }
    return {};
  }

  // The raw query: everything after the first "?" of the target.
  std::string_view RawQuery() const {
    std::string_view t = target;
    auto q = t.find('?');
    return q == std::string_view::npos ? std::string_view{} : t.substr(q + 1);
  }
};

struct Outgoing {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // beside the type and the length
  bool drop_connection = false;                              // close without answering at all
  // Bytes sent as they are in place of an HTTP answer, then the connection closed; empty: an
  // HTTP answer.
  std::string raw;
  // Text the answer shares with the service instead of holding a copy (the request journal's
  // lines), sent after `body` piece by piece.
  std::vector<std::shared_ptr<const std::string>> pieces;
  // Whatever must stay held until the answer has been sent (a reader's place).
  std::shared_ptr<const void> hold;

  std::size_t Size() const {
    std::size_t n = body.size();
    for (const auto& piece : pieces) n += piece->size();
    return n;
  }

  // The whole body, body and pieces together: for tests.
  std::string Text() const {
    std::string text = body;
    for (const auto& piece : pieces) text += *piece;
    return text;
  }
};

}  // namespace service
