// Fault switches: per action, answer wrongly on purpose (a chosen Code or HTTP status, an HTML
// page, a cut or mistyped body, a dropped connection, an answer that is not HTTP, a slow
// answer) to drive the client's error paths end to end. Header-only so the unit tests reach it
// without the server.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/strings.h"

namespace service {

// What a fault does to an answer.
enum class FaultMode {
  kCode,
  kHtml500,
  kTruncated,
  kWrongType,
  kClose,
  kDelay,
  kSecretBody,
  kNull,
  kStatus,
  kGateway,
  kOtherRun,
  kHtml200,
  kGarbled,
  kPreviousPage,
  kListLag
};

struct FaultModeName {
  FaultMode mode;
  std::string_view name;
};
inline constexpr FaultModeName kFaultModes[] = {
    {FaultMode::kCode, "code"},
    {FaultMode::kHtml500, "html500"},
    {FaultMode::kTruncated, "truncated"},
    {FaultMode::kWrongType, "wrongtype"},
    {FaultMode::kClose, "close"},
    {FaultMode::kDelay, "delay"},
    {FaultMode::kSecretBody, "secret-body"},
    {FaultMode::kNull, "null"},
    {FaultMode::kStatus, "status"},
    {FaultMode::kGateway, "gateway"},
    {FaultMode::kOtherRun, "other-run"},
    {FaultMode::kHtml200, "html200"},
    {FaultMode::kGarbled, "garbled"},
    {FaultMode::kPreviousPage, "previous-page"},
    {FaultMode::kListLag, "list-lag"},
};

inline std::optional<FaultMode> FaultModeFromName(std::string_view name) {
  for (const auto& m : kFaultModes) {
    if (m.name == name) return m.mode;
  }
  return std::nullopt;
}

struct Fault {
  FaultMode mode = FaultMode::kCode;
  std::int64_t code = 0;  // the envelope's Code, or the HTTP status of mode status
  std::string message;
  std::int64_t delay_ms = 0;
  std::optional<std::int64_t> remaining;    // absent: every request until cleared
  std::optional<std::int64_t> retry_after;  // seconds, sent as Retry-After when given
  std::int64_t envelope_code = 0;           // the Code a status fault's body carries
  std::int64_t after = 0;                   // requests left alone before it applies: midway
};

// The longest delay a fault may ask for; a test that needs more is a test that hangs.
inline constexpr std::int64_t kMaxDelayMs = 600'000;

// The HTTP statuses a status fault may answer with: the client and server errors.
inline constexpr std::int64_t kMinFaultStatus = 400;
inline constexpr std::int64_t kMaxFaultStatus = 599;
// What the body of a status fault says when the fault names no message.
inline constexpr std::string_view kStatusFaultMessage = "service busy";

// Why a status fault cannot answer with `status`, or nothing when it can.
inline std::optional<std::string> FaultStatusRefusal(std::int64_t status) {
  if (status >= kMinFaultStatus && status <= kMaxFaultStatus) return std::nullopt;
  return fmt::format("mode status wants an HTTP status from {} to {} as its code, got {}",
                     kMinFaultStatus, kMaxFaultStatus, status);
}

inline constexpr std::string_view kHtml500Page =
    "<html><body><h1>500 Internal Server Error</h1></body></html>";
// What a captive portal or a misrouted proxy hands back in place of the service's answer.
inline constexpr std::string_view kHtml200Page =
    "<html><body><h1>Please wait</h1><p>Your request is being processed.</p></body></html>";

// The service's answer behind a status line that is not HTTP at all, as a broken middlebox
// might pass it on; the connection ends after it.
inline std::string GarbledAnswer(std::string_view body) {
  return fmt::format("CUMULANE/1.0 200 OK\r\nContent-Length: {}\r\n\r\n{}", body.size(), body);
}

// "ACTION=MODE", "ACTION=code:CODE[:MESSAGE]", "ACTION=status:STATUS[:MESSAGE]",
// "ACTION=delay:MS" or "ACTION=list-lag:MS"; "*" as the action matches every action.
inline platform::Result<std::pair<std::string, Fault>> ParseFaultFlag(std::string_view text) {
  auto eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    return platform::Fail(
        fmt::format("--fault wants ACTION=MODE[:CODE[:MESSAGE]], got \"{}\"", text));
  }
  std::string action(text.substr(0, eq));
  std::string_view rest = text.substr(eq + 1);
  std::string_view mode_name = rest.substr(0, rest.find(':'));
  std::string_view args = mode_name.size() < rest.size() ? rest.substr(mode_name.size() + 1) : "";
  auto mode = FaultModeFromName(mode_name);
  if (!mode) return platform::Fail(fmt::format("--fault: unknown mode \"{}\"", mode_name));
  Fault fault;
  fault.mode = *mode;
  std::string_view number = args.substr(0, args.find(':'));
  bool statused = *mode == FaultMode::kStatus || *mode == FaultMode::kGateway;
  bool timed = *mode == FaultMode::kDelay || *mode == FaultMode::kListLag;
  if (*mode == FaultMode::kCode || statused || timed) {
    auto n = platform::ParseInt(number);
    if (!n.ok)
      return platform::Fail(fmt::format("--fault: bad number \"{}\" in \"{}\"", number, text));
    if (timed && (n.value < 0 || n.value > kMaxDelayMs)) {
      return platform::Fail(fmt::format("--fault: {} must be 0 to {} ms", mode_name, kMaxDelayMs));
    }
    if (statused) {
      if (auto refusal = FaultStatusRefusal(n.value)) return platform::Fail("--fault: " + *refusal);
    }
    (timed ? fault.delay_ms : fault.code) = n.value;
    if (number.size() < args.size()) fault.message = std::string(args.substr(number.size() + 1));
  } else if (!args.empty()) {
    return platform::Fail(fmt::format("--fault: mode {} takes no arguments", mode_name));
  }
  return std::pair{std::move(action), std::move(fault)};
}

// The switches in force, shared by the server threads.
class FaultTable {
 public:
  void Set(const std::string& action, Fault fault) {
    std::lock_guard lock(mutex_);
    if (fault.remaining && *fault.remaining <= 0) {
      faults_.erase(action);
      return;
    }
    faults_[action] = std::move(fault);
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
  }

  // The fault that applies to this request of the action, counting it against a limited
  // fault; an exact action wins over "*".
  std::optional<Fault> Take(const std::string& action) {
    std::lock_guard lock(mutex_);
    auto it = faults_.find(action);
    if (it == faults_.end()) it = faults_.find("*");
    if (it == faults_.end()) return std::nullopt;
    if (it->second.after > 0) {
      --it->second.after;
      return std::nullopt;
    }
    Fault fault = it->second;
    if (it->second.remaining && --*it->second.remaining <= 0) faults_.erase(it);
    return fault;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Fault> faults_;
};

// What a gateway in front of a service answers when it turns a request away: a body of its
// own, without the service's envelope (no Code at all).
inline std::string GatewayBody(std::int64_t status, std::string_view message) {
  std::string text(message);
  if (text.empty()) {
    text = status == 429   ? "Too Many Requests"
           : status == 502 ? "Bad Gateway"
           : status == 504 ? "Gateway Timeout"
                           : "Service Unavailable";
  }
  return fmt::format(R"({{"message":"{}"}})", text);
}

// The body with the value of its first `key` (a JSON string) replaced.
inline std::string WithStringValue(std::string_view body, std::string_view key,
                                   std::string_view value) {
  std::string pattern = fmt::format("\"{}\":\"", key);
  auto at = body.find(pattern);
  if (at == std::string_view::npos) return std::string(body);
  auto start = at + pattern.size();
  auto end = body.find('"', start);
  if (end == std::string_view::npos) return std::string(body);
  return fmt::format("{}{}{}", body.substr(0, start), value, body.substr(end));
}

// A run's answer as if about another run that has ended well: what a confused proxy or
// cache might hand back.
inline constexpr std::string_view kOtherRunId = "jr-other";
inline std::string OtherRunBody(std::string_view body) {
  return WithStringValue(WithStringValue(body, "JobRunId", kOtherRunId), "State", "Succeeded");
}

// A driver-log request turned to the page before the one asked for (page 0 stays), as a cache
// that keys on the wrong part of the address would answer; other requests stay as they are.
inline std::map<std::string, std::string> PreviousPageQuery(
    std::map<std::string, std::string> query) {
  auto page = query.find("page");
  if (page == query.end()) return query;
  auto number = platform::ParseInt(page->second);
  if (number.ok && number.value > 0) page->second = std::to_string(number.value - 1);
  return query;
}

// The first half of a body: never one complete JSON value for a non-trivial answer.
inline std::string TruncatedBody(std::string_view body) {
  return std::string(body.substr(0, body.size() / 2));
}

// The body with the value of its first "Code" key turned into a JSON string.
inline std::string WrongTypeBody(std::string_view body) {
  constexpr std::string_view kKey = "\"Code\":";
  auto at = body.find(kKey);
  if (at == std::string_view::npos) return std::string(body);
  auto start = at + kKey.size();
  auto end = start;
  while (end < body.size() && (body[end] == '-' || (body[end] >= '0' && body[end] <= '9'))) ++end;
  return fmt::format("{}\"{}\"{}", body.substr(0, start), body.substr(start, end - start),
                     body.substr(end));
}

// An answer broken off in the middle that still carries real secret values, so tests can
// see that the client never shows them when it reports the undecodable body.
inline std::string SecretBody(std::string_view request_id, std::string_view spark_password,
                              std::string_view access_key_secret) {
  return fmt::format(
      "{{\"Code\":0,\"Message\":\"\",\"RequestId\":\"{}\",\"Data\":{{\"SparkUser\":\"spark\","
      "\"SparkPassword\":\"{}\",\"AccessKeySecret\":\"{}\",\"EndPoint\":\"http://127.0.",
      request_id, spark_password, access_key_secret);
}

}  // namespace service
