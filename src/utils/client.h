// The API client of a run: the key pair, region, endpoint and the standing headers sent
// with every request, and the signed calls made with them: JSON POSTs of service records,
// the Spark job-run calls, and the signed GETs of the driver log and the version check.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datas/common.h"
#include "datas/logs.h"
#include "datas/spark.h"
#include "platform/error.h"
#include "platform/json_document.h"
#include "platform/json_out.h"
#include "platform/record.h"
#include "utils/base_body.h"
#include "utils/connection.h"
#include "utils/masked_text.h"

namespace utils {

using HeaderMap = std::map<std::string, std::string>;

using SteadyClock = std::chrono::steady_clock;

// One HTTP request as it is signed and sent.
struct HttpRequest {
  std::string method;
  std::string url;                                           // the full address the request goes to
  std::string host;                                          // the Host header value, also signed
  std::vector<std::pair<std::string, std::string>> headers;  // in sending order
  std::string body;
  // What the signature was computed over, kept for a dry run to show.
  std::string canonical_request;
  std::string string_to_sign;
  std::chrono::milliseconds timeout{0};  // 0: as long as the service takes
  // When the timeout is the run's own time limit: a request it cuts off ends the run.
  std::optional<SteadyClock::time_point> deadline;
  // An HTTP 429 or 5xx answer is a transient failure, whatever its body says.
  bool busy_is_error = false;
};

// How long calls may take and how a busy answer is judged. Nothing is bounded by default: the
// run's time limit and a waiting loop set these.
struct CallLimits {
  std::optional<SteadyClock::time_point> deadline;  // the end of the run's time limit
  std::chrono::milliseconds per_request{0};         // 0: no bound of a request's own
  bool busy_is_error = false;
};

// An answer as it arrived: its HTTP status, its body and the pause a Retry-After header asks
// for. A bare body (as a test's sender gives) is a 200 answer.
struct HttpAnswer {
  HttpAnswer() = default;
  HttpAnswer(std::string text) : body(std::move(text)) {}  // NOLINT: a body is a 200 answer
  long status = 200;
  std::string body;
  std::string retry_after;  // the header's value as sent; empty when absent
  std::string date;         // the Date header as sent; empty when absent
  long connect_status = 0;  // a proxy's answer to the tunnel request; 0 without one
};

using Sender = std::function<platform::Result<HttpAnswer>(const HttpRequest&)>;
using Clock = std::function<std::chrono::system_clock::time_point()>;

// What a call hands on besides its result: the raw answer right after it arrives (for a
// caller that shows it), and the decoded answer before its Code is judged.
template <class Rsp>
struct CallHooks {
  std::function<void(const std::string&)> body;
  std::function<void(const Rsp&)> decoded;
};

class Client {
 public:
  std::string AccessKeyId;
  std::string AccessKeySecret;
  std::string RegionId;
  std::string Endpoint;
  HeaderMap Header;

  // Replaceable in unit tests; the real ones send with libcurl at the current time.
  Sender Send;
  Clock Now;

  CallLimits Limits;
  // The pause the last answer asked for with Retry-After, for a waiting loop; set by every
  // request sent.
  mutable std::optional<std::chrono::milliseconds> LastRetryAfter;
  // The last answer's HTTP status, Date header and a proxy's answer to its tunnel request:
  // what the doctor measures and what a failure through a proxy names.
  mutable long LastStatus = 0;
  mutable std::string LastDate;
  mutable long LastConnectStatus = 0;
  // Whether each decoded answer is kept as a document (LastDocument): the answer's Data
  // re-encoded with the record's keys, or its Code, Message and RequestId when it has no
  // record of its own, secret values masked as it is written.
  bool KeepDocuments = false;
  platform::JsonDocument LastDocument;
  // A dry run: the first request is handed to this (which shows it, and says whether it could)
  // instead of being sent, and the call fails with a kDryRun error. Unset: requests are sent.
  using DryRunShow = std::function<bool(const HttpRequest&)>;
  DryRunShow DryRun;

  // The default text form of the client passed by reference, secret masked.
  std::string GoText() const;

  // Sends the record as the JSON body of a signed request; returns the whole answer body.
  template <class R>
  platform::Result<std::string> CallApi(std::string_view method, const R& request,
                                        const HeaderMap& header) {
    return CallApiBody(method, platform::ToJson(request), header);
  }
  platform::Result<std::string> CallApiBody(std::string_view method, std::string body,
                                            const HeaderMap& header);
  platform::Result<HttpRequest> SignRequest(HttpRequest request) const;
  // The body of the answer. An HTTP error status whose body claims success is a failure (a
  // gateway's "busy" page must never pass for a done action), and while waiting a busy
  // answer is one whatever its body says.
  platform::Result<std::string> SendRequest(const HttpRequest& request) const;

  // A signed GET of the endpoint with the query parameters; the body whatever the status.
  platform::Result<std::string> SignedGet(std::string_view action,
                                          std::vector<std::pair<std::string, std::string>> query);
  // Applies the limits to a request about to be sent; fails once the time limit has passed.
  platform::Status Bound(HttpRequest& request) const;

  // The failure of a call whose answer came but could not be read, marked as sent without an
  // answer when the action starts a run: an HTTP 502 or 504 without a Code of the service's
  // own, or a 2xx answer that does not decode. Every other failure as it is.
  platform::Error JudgeUnanswered(std::string_view action, platform::Error error) const;

  // The one way every engine calls the service: names the action, sends the record, decodes
  // the answer and turns a non-zero Code into an error carrying the service's Message.
  template <class Rsp, class Req>
  platform::Result<Rsp> Call(std::string_view action, const Req& request,
                             const CallHooks<Rsp>& hooks = {});

  // The Spark job-run calls: a decoded answer with Code 0, or an error.
  platform::Result<datas::GetJobRunResponse> StartJobRun(const datas::StartJobRunRequest& request);
  platform::Result<datas::GetJobRunResponse> GetJobRun(const datas::GetJobRunRequest& request);
  platform::Result<datas::ListJobRunsResponse> ListJobRuns(
      const datas::ListJobRunsRequest& request);
  platform::Result<datas::HttpResponse> CancelJobRun(const datas::CancelJobRunRequest& request);

  // The signed GETs of a page of a run's log (by the engine's log action) and the version
  // check.
  platform::Result<std::string> Logs(std::string_view action,
                                     const datas::SparkLogRequest& request);
  platform::Result<std::string> GetClientVersion(std::string_view version);

  // Names the action in the standing headers and sends the record behind the common prefix.
  template <class R>
  platform::Result<std::string> Post(std::string_view action, const R& request) {
    Header["Action"] = std::string(action);
    return CallApi("POST", MakeBody(std::string(action), RegionId, request), Header);
  }
};

// Builds the client with the six standing headers and a fresh request identifier.
platform::Result<std::shared_ptr<Client>> NewClient(const CumulaneConnection& connection);

// Logs an answer that could not be decoded and makes the error the user sees; the values
// of secret keys in the body are masked in both.
platform::Error ReportUndecodable(const std::string& body, const platform::Error& error);

// The pause a Retry-After value asks for: seconds, or an HTTP date counted from `now`;
// nothing for a value that is neither.
std::optional<std::chrono::milliseconds> RetryAfterPause(std::string_view value,
                                                         std::chrono::system_clock::time_point now);

// The failure of an answer with an HTTP error status whose body decodes as an envelope that
// claims success (Code 0 or absent); nothing for every other answer, which its caller judges
// as it always did.
std::optional<platform::Error> ErrorStatusFailure(const HttpAnswer& answer);

// Logs a failed call ("call api error").
void ReportCallError(const platform::Error& error);
// Logs an answer with a non-zero Code; the error carries the service's message.
platform::Error ReportRefusal(std::int64_t code, const std::string& message);

// Whether the answer is the JSON literal null (JSON blanks around it allowed): a valid JSON
// text that holds no record, so no caller may go on as if one had been read.
bool IsNullAnswer(std::string_view body);

// Decodes an answer body into its record, or reports it as undecodable. A null answer is
// refused here, whatever the decoder would make of it. The Into form fills a record the
// caller has prepared (one whose lists are read row by row).
template <class R>
platform::Status DecodeAnswerInto(const std::string& body, R& answer) {
  if (IsNullAnswer(body)) {
    return std::unexpected(
        ReportUndecodable(body, platform::Error("the answer is null and holds no record")));
  }
  if (auto decoded = datas::Convert(body, answer); !decoded) {
    return std::unexpected(ReportUndecodable(body, decoded.error()));
  }
  return {};
}

template <class R>
platform::Result<R> DecodeAnswer(const std::string& body) {
  R answer;
  if (auto decoded = DecodeAnswerInto(body, answer); !decoded) {
    return std::unexpected(decoded.error());
  }
  return answer;
}

// The answer as a script reads it: its record, or its head when it carries none.
template <class Rsp>
platform::JsonDocument AnswerDocument(const Rsp& answer) {
  if constexpr (std::same_as<Rsp, datas::HttpResponse>) {
    return platform::JsonDocument::Of(
        datas::AnswerHead{answer.Code, answer.Message, answer.RequestId});
  } else {
    return platform::JsonDocument::Of(answer.Data);
  }
}

template <class Rsp, class Req>
platform::Result<Rsp> Client::Call(std::string_view action, const Req& request,
                                   const CallHooks<Rsp>& hooks) {
  auto body = Post(action, request);
  if (!body) {
    ReportCallError(body.error());
    return std::unexpected(JudgeUnanswered(action, body.error()));
  }
  if (hooks.body) hooks.body(*body);
  auto answer = DecodeAnswer<Rsp>(*body);
  if (!answer) return std::unexpected(JudgeUnanswered(action, answer.error()));
  std::string().swap(*body);  // a long answer is not held beside its decoded records
  // The service's message is only ever shown and logged: as an error, in the "result: "
  // dumps. One of hundreds of megabytes is cut like an undecodable answer, and secret
  // values a service might echo in it are masked.
  answer->Message = ShownBody(answer->Message);
  if (hooks.decoded) hooks.decoded(*answer);
  if (answer->Code != 0) return std::unexpected(ReportRefusal(answer->Code, answer->Message));
  if (KeepDocuments) LastDocument = AnswerDocument(*answer);
  return answer;
}

}  // namespace utils
