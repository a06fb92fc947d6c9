#include "utils/client.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/console_output.h"
#include "datas/engines.h"
#include "platform/console.h"
#include "platform/sigv4.h"
#include "platform/strings.h"
#include "service/signature.h"
#include "support/loopback.h"
#include "test_support.h"
#include "utils/connection.h"

namespace {

using utils::HttpRequest;

// The Send hook keeps a reference to this object, so it must outlive the client's calls. The hook
// reads the answer at each call, which lets a test assign a new one between two calls.
struct Recorder {
  std::vector<HttpRequest> sent;
  std::string answer = R"({"Code":0,"Message":"","RequestId":"r","Data":{"JobRunId":"j1"}})";
};

// NewClient must succeed even for a bad endpoint or an empty key, since its result is dereferenced
// at once; such errors are expected from the later call, as in EndpointsAndCredentials.
std::shared_ptr<utils::Client> MakeClient(Recorder& recorder,
                                          std::string endpoint = "http://h:8080",
                                          std::string key = "AK", std::string secret = "SK") {
  utils::CumulaneConnection connection{key, secret, "r1", endpoint, "w", "", ""};
  auto client = *utils::NewClient(connection);
  client->Send = [&recorder](const HttpRequest& request) -> platform::Result<std::string> {
    recorder.sent.push_back(request);
    return recorder.answer;
  };
  client->Now = [] {
    // These seconds since the epoch are 20150830T123600Z, the text expected in X-Amz-Date, and its
    // day part is expected in the credential scope. A new value here means new expectations there.
    return std::chrono::system_clock::time_point(std::chrono::seconds(1440938160));
  };
  return client;
}

// Returns the first header whose name matches exactly, case included. The marker for an absent
// header keeps it apart from one that is present but empty.
std::string HeaderValue(const HttpRequest& request, std::string_view name) {
  for (const auto& [n, v] : request.headers) {
    if (n == name) return v;
  }
  return "<missing>";
}

TEST(ClientTransport, SignedPostCarriesStandingHeadersAndExactBody) {
  Recorder recorder;
  auto client = MakeClient(recorder);
  datas::GetJobRunRequest request;
  request.WorkspaceId = "w";
  request.JobRunId = "j";
  ASSERT_TRUE(client->GetJobRun(request).has_value());
  datas::ListJobRunsRequest list;
  recorder.answer = R"({"Code":0,"Data":{"JobRuns":[]}})";
  ASSERT_TRUE(client->ListJobRuns(list).has_value());
  ASSERT_EQ(recorder.sent.size(), 2u);

  const HttpRequest& first = recorder.sent[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.url, "http://h:8080");
  EXPECT_EQ(first.host, "h:8080");
  EXPECT_EQ(
      first.body,
      R"({"Action":"GetJobRun","Version":"2024-08-14","Region":"r1","WorkspaceId":"w","JobRunId":"j"})");
  EXPECT_EQ(HeaderValue(first, "Action"), "GetJobRun");
  EXPECT_EQ(HeaderValue(first, "X-Amz-Date"), "20150830T123600Z");
  EXPECT_EQ(HeaderValue(recorder.sent[1], "Action"), "ListJobRuns");
  // Both calls went through one client, so they share one request id. Equality alone would also
  // hold for two absent headers; the SignedHeaders check below shows that the header is there.
  EXPECT_EQ(HeaderValue(first, "X-Qzv-Request-Id"),
            HeaderValue(recorder.sent[1], "X-Qzv-Request-Id"));

  // The signature verifies over every header sent, host included, and the exact body.
  for (const HttpRequest& sent : recorder.sent) {
    // The endpoint has no path, yet the signature covers "/", so the verifier must be given that
    // path.
    platform::HttpRequestToSign received{sent.method, "/", "", sent.headers, sent.host};
    auto verified = platform::VerifySigV4(received, sent.body, {"AK", "SK", "r1", "qmx"});
    EXPECT_TRUE(verified.has_value()) << verified.error().Message();
    std::string authorization = HeaderValue(sent, "Authorization");
    // The text runs from "SignedHeaders=" to the comma that closes the list, so one header more,
    // one less or another order fails. Signature Version 4 wants lower-case names in sorted order.
    EXPECT_NE(authorization.find("SignedHeaders=action;content-type;host;version;x-amz-date;"
                                 "x-qzv-product;x-qzv-region;x-qzv-request-id;x-qzv-source,"),
              std::string::npos)
        << authorization;
  }
}

TEST(ClientTransport, EndpointsAndCredentials) {
  struct Case {
    std::string endpoint, key, secret;
    std::string error_prefix;  // empty: the request is sent
    std::string host;
  } cases[] = {
      {"http://h:1", "AK", "SK", "", "h:1"},
      {"https://secure.example:8443/", "AK", "SK", "", "secure.example:8443"},
      {"h:1", "AK", "SK", "parse \"h:1\": unsupported endpoint", ""},
      {"http://", "AK", "SK", "parse \"http://\": no host", ""},
      {"http://h:1", "", "SK", "VpcClient sign aws v4 failed: ", ""},
      {"http://h:1", "AK", "", "VpcClient sign aws v4 failed: ", ""},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    auto client = MakeClient(recorder, c.endpoint, c.key, c.secret);
    auto body = client->Post("GetJobRun", datas::GetJobRunRequest{});
    if (c.error_prefix.empty()) {
      ASSERT_TRUE(body.has_value()) << c.endpoint;
      ASSERT_EQ(recorder.sent.size(), 1u);
      EXPECT_EQ(recorder.sent[0].host, c.host);
    } else {
      ASSERT_FALSE(body.has_value()) << c.endpoint;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // that leaves the rest of the message open.
      EXPECT_EQ(body.error().Message().rfind(c.error_prefix, 0), 0u) << body.error().Message();
      EXPECT_TRUE(recorder.sent.empty());
    }
  }
}

TEST(ClientTransport, SignedGetEscapesQueryAndSignsIt) {
  Recorder recorder;
  recorder.answer = "v2";
  auto client = MakeClient(recorder);
  auto answer = client->GetClientVersion("1.0 beta+1");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "v2");
  const HttpRequest& sent = recorder.sent.at(0);
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(
      sent.url,
      "http://h:8080?Action=GetClientVersion&Region=r1&Version=2024-08-14&version=1.0+beta%2B1");
  EXPECT_EQ(HeaderValue(sent, "Accept"), "application/json");
  EXPECT_EQ(HeaderValue(sent, "Action"), "GetClientVersion");
  platform::HttpRequestToSign received{"GET", "/", sent.url.substr(sent.url.find('?') + 1),
                                       sent.headers, sent.host};
  EXPECT_TRUE(platform::VerifySigV4(received, "", {"AK", "SK", "r1", "qmx"}).has_value());

  datas::SparkLogRequest log_request;
  log_request.PodName = "jr 1&x-driver";
  log_request.Page = 4;
  log_request.From = 9800;
  log_request.Size = 10000;
  log_request.WorkspaceId = "w";
  ASSERT_TRUE(
      client->Logs(datas::FactsOf(datas::JobEngine::kSpark).log_action, log_request).has_value());
  EXPECT_EQ(recorder.sent.at(1).url,
            "http://h:8080?Action=GetSparkLog&Region=r1&Version=2024-08-14&from=9800&page=4"
            "&pod=jr+1%26x-driver&size=10000&workspace_id=w");
}

TEST(ClientCalls, AnswersAreJudged) {
  // Code must be a number: "0" as a string makes the whole answer undecodable, and so does null,
  // with or without white space around it. The last case lacks a closing brace, so masking has to
  // work on text that does not parse.
  struct Case {
    std::string answer;
    std::string error;  // empty: success
  } cases[] = {
      {R"({"Code":0,"Message":"fine","Data":{"JobRunId":"j"}})", ""},
      {R"({"Code":7,"Message":"job run not found: x"})", "job run not found: x"},
      {R"({"Code":7})", ""},
      {R"({"Code":"0"})", "rsp body: {\"Code\":\"0\"}"},
      {"<html>500</html>", "rsp body: <html>500</html>"},
      {"null", "rsp body: null"},
      {" null\r\n", "rsp body:  null\r\n"},
      {R"({"Code":1,"Data":{"SparkPassword":"pw"})",
       R"(rsp body: {"Code":1,"Data":{"SparkPassword":"******"})"},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    recorder.answer = c.answer;
    auto client = MakeClient(recorder);
    auto answer = client->GetJobRun(datas::GetJobRunRequest{});
    // An empty error is ambiguous: {"Code":7} is a refusal without a message, so its expected text
    // is empty too. The search for Code 7 sends it to the failure branch.
    if (c.error.empty() && c.answer.find("\"Code\":7") == std::string::npos) {
      ASSERT_TRUE(answer.has_value()) << c.answer;
      EXPECT_EQ(answer->Data.JobRunId, "j");
    } else {
      ASSERT_FALSE(answer.has_value()) << c.answer;
      EXPECT_EQ(answer.error().Message(), c.error);
    }
  }
}

// An HTTP error status whose body claims success is a failure; every other answer is judged
// by its body as it always was, whatever its status. While waiting, a busy status is a
// failure whatever the body says, and its Retry-After is kept.
TEST(ClientCalls, ErrorStatusNeverPassesForSuccess) {
  // A body without Code counts as claiming success, so 429 and 404 yield the HTTP error, transient
  // for 429 but not for 404. A nonzero Code wins over the status, so 503 with 5001 gives "busy"
  // and is not transient, unless busy_is_error is set. A 302 is not an error status.
  struct Case {
    long status;
    std::string body;
    bool busy_is_error;
    std::string error;  // empty: success
    bool transient;
  } cases[] = {
      {429, R"({"message":"Too Many Requests"})", false,
       R"(the service answered HTTP 429, rsp body: {"message":"Too Many Requests"})", true},
      {503, R"({"Code":0,"Data":{"JobRunId":"j","Token":"tk"}})", false,
       R"(the service answered HTTP 503, rsp body: {"Code":0,"Data":{"JobRunId":"j","Token":"******"}})",
       true},
      {404, R"({})", false, "the service answered HTTP 404, rsp body: {}", false},
      {503, R"({"Code":5001,"Message":"busy"})", false, "busy", false},
      {503, "<html>503</html>", false, "rsp body: <html>503</html>", true},
      {503, "null", false, "rsp body: null", true},
      {200, R"({"Code":0,"Data":{"JobRunId":"j"}})", false, "", false},
      {302, R"({"Code":0,"Data":{"JobRunId":"j"}})", false, "", false},
      {503, R"({"Code":5001,"Message":"busy"})", true, "the service answered HTTP 503", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Recorder recorder;
    auto client = MakeClient(recorder);
    client->Send = [&c](const HttpRequest&) -> platform::Result<utils::HttpAnswer> {
      utils::HttpAnswer answer(c.body);
      answer.status = c.status;
      answer.retry_after = "2";
      return answer;
    };
    client->Limits.busy_is_error = c.busy_is_error;
    auto answer = client->GetJobRun(datas::GetJobRunRequest{});
    // Retry-After is kept whatever the verdict, even after a 200 that succeeds: "2" becomes 2000
    // ms.
    EXPECT_EQ(client->LastRetryAfter, std::chrono::milliseconds(2000));
    if (c.error.empty()) {
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(answer->Data.JobRunId, "j");
      continue;
    }
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().Message(), c.error);
    EXPECT_EQ(answer.error().Kind() == platform::ErrorKind::kTransient, c.transient);
  }
}

// An answer that came but cannot be read leaves a start's outcome unknown: a gateway's 502
// or 504 without a Code of the service's own, a 2xx body that does not decode. A refusal, a
// busy service and every other action's failures stay plain failures.
TEST(ClientCalls, StartWithoutReadableAnswerIsSentWithoutAnswer) {
  struct Case {
    long status;
    std::string body;
    bool start_unanswered;  // the start's failure is marked; no other action's is
  } cases[] = {
      {504, R"({"message":"Gateway Timeout"})", true},
      {502, "<html>502 Bad Gateway</html>", true},
      {504, R"({"Code":0,"Data":{}})", true},
      {200, "<html>please wait</html>", true},
      {204, "", true},
      {200, "null", true},
      {200, R"({"Code":"0"})", true},
      {504, R"({"Code":5001,"Message":"overloaded"})", false},
      {503, R"({"message":"Service Unavailable"})", false},
      {500, "<html>500</html>", false},
      {429, R"({"message":"Too Many Requests"})", false},
      {302, "<html>moved</html>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.status, c.body));
    Recorder recorder;
    auto client = MakeClient(recorder);
    client->Send = [&c](const HttpRequest&) -> platform::Result<utils::HttpAnswer> {
      utils::HttpAnswer answer(c.body);
      answer.status = c.status;
      return answer;
    };
    auto started = client->StartJobRun(datas::StartJobRunRequest{});
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().WasSentWithoutAnswer(), c.start_unanswered);
    auto got = client->GetJobRun(datas::GetJobRunRequest{});
    ASSERT_FALSE(got.has_value());
    EXPECT_FALSE(got.error().WasSentWithoutAnswer());
    EXPECT_EQ(got.error().Message(), started.error().Message());
  }
  // A start that failed before it went out has no answer to judge, whatever came before it.
  Recorder recorder;
  auto client = MakeClient(recorder, "http://h:8080", "", "");
  client->LastStatus = 200;
  auto unsigned_start = client->StartJobRun(datas::StartJobRunRequest{});
  ASSERT_FALSE(unsigned_start.has_value());
  EXPECT_FALSE(unsigned_start.error().WasSentWithoutAnswer());
}

TEST(ClientCalls, RetryAfterSecondsOrDate) {
  using std::chrono::milliseconds;
  auto now = std::chrono::system_clock::from_time_t(1'445'412'480);  // 2015-10-21 07:28:00 UTC
  EXPECT_EQ(utils::RetryAfterPause("3", now), milliseconds(3000));
  EXPECT_EQ(utils::RetryAfterPause("0", now), milliseconds(0));
  // A date is turned into the distance from now: 07:28:05 less 07:28:00 is 5 seconds. A date
  // already past gives zero, not a negative pause.
  EXPECT_EQ(utils::RetryAfterPause("Wed, 21 Oct 2015 07:28:05 GMT", now), milliseconds(5000));
  EXPECT_EQ(utils::RetryAfterPause("Wed, 21 Oct 2015 07:27:00 GMT", now), milliseconds(0));
  // Huge counts are capped at one day. Text that is neither a count nor a date, and a negative
  // count, give no pause at all, which differs from a pause of zero.
  EXPECT_EQ(utils::RetryAfterPause("99999999999", now), std::chrono::hours(24));
  EXPECT_EQ(utils::RetryAfterPause("soon", now), std::nullopt);
  EXPECT_EQ(utils::RetryAfterPause("-1", now), std::nullopt);
}

TEST(ClientCalls, HugeUndecodableAnswersAreCutAndStillMasked) {
  Recorder recorder;
  // A secret value that runs across the cut: what is shown of it is masked.
  std::string page = "<html>" + std::string(64 * 1024 - 20, 'x') + R"("Token":"abcdefghijkl)";
  // The page is 6 + 65516 + 21 = 65543 bytes, so the cut at 65536 keeps "abcde" of the secret,
  // which must be masked. With the million bytes and the line feed, 1065544 - 65536 = 1000008 are
  // left out.
  recorder.answer = page + std::string(1'000'000, 'y') + "\n";
  auto client = MakeClient(recorder);
  auto answer = client->GetJobRun(datas::GetJobRunRequest{});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().Message(), "rsp body: <html>" + std::string(64 * 1024 - 20, 'x') +
                                          R"("Token":"******... (1000008 more bytes not shown))");
}

// What is shown once is shown the same again (a cut message inside a logged record), and
// text just over the limit is cut.
TEST(ClientCalls, ShownBodyCutsOnce) {
  // The text is 100000 + 12 bytes, so 100012 - 65536 = 34476 are not shown, the token among them.
  const std::string long_text = std::string(100'000, 'a') + R"("Token":"tk")";
  const std::string once = utils::ShownBody(long_text);
  EXPECT_EQ(once, std::string(64 * 1024, 'a') + "... (34476 more bytes not shown)");
  // The cut text is itself longer than the limit because of its note, so the note has to be
  // recognised or it would be cut again.
  EXPECT_EQ(utils::ShownBody(once), once);
  // This tail begins like a note but is not one, so its 15 bytes are cut as ordinary text.
  const std::string over = std::string(64 * 1024, 'b') + "... (not a note";
  EXPECT_EQ(utils::ShownBody(over), std::string(64 * 1024, 'b') + "... (15 more bytes not shown)");
}

// An engine's setting whose key names a secret, as the service echoes it, is shown masked:
// alone, and as a string anywhere in an answer; every other text stays as it is.
TEST(ClientCalls, ShownBodyMasksSecretSettings) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"s3.secret-key=abc", "s3.secret-key=******"},
      {R"({"FlinkConf":["a=1","s3.secret-key=abc"],"Name":"x=y"})",
       R"({"FlinkConf":["a=1","s3.secret-key=******"],"Name":"x=y"})"},
      {R"(["ray.password=p\"q","token="])", R"(["ray.password=******","token="])"},
      {R"({"Conf":["cut.token=ab)", R"({"Conf":["cut.token=******)"},
      {"a=b, c:d", "a=b, c:d"},
      {"http://ui/?password=1", "http://ui/?password=1"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(utils::ShownBody(text), shown) << text;
  EXPECT_EQ(utils::MaskedJsonText(R"({"Conf":["x.credential=c"]})"),
            R"({"Conf":["x.credential=******"]})");
}

// The service's message becomes the error the user sees and every record that logs it: a
// huge one is cut like an undecodable answer, and secret values in it are masked.
TEST(ClientCalls, RefusalMessagesAreCutAndMasked) {
  // Decoded, the third message has 65524 + 13 + 500000 = 565537 bytes, so 500001 are cut and "ab"
  // of the secret is left to mask. The count is of decoded bytes: the backslashes of the JSON text
  // are not in it.
  const std::string filler(64 * 1024 - 12, 'm');
  struct Case {
    std::string message;  // as JSON text
    std::string error;
  } cases[] = {
      {"job run not found", "job run not found"},
      {R"(bad {\"Token\":\"tk\"})", R"(bad {"Token":"******"})"},
      {filler + R"({\"Token\":\"abc)" + std::string(500'000, 'z'),
       filler + R"({"Token":"******... (500001 more bytes not shown))"},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    recorder.answer = R"({"Code":9,"Message":")" + c.message + R"("})";
    auto client = MakeClient(recorder);
    auto answer = client->GetJobRun(datas::GetJobRunRequest{});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().Message(), c.error) << c.message.substr(0, 40);
  }
}

// Takes one HTTP request on a loopback port, as it came over the wire (an HTTP library may
// drop a header with an empty value while parsing, which is just what must not go unseen),
// and answers it with an empty JSON object.
class OneRequestListener {
 public:
  OneRequestListener() {
    const test_support::LoopbackSocket socket =
        test_support::BindLoopback(SOCK_STREAM | SOCK_CLOEXEC);
    fd_ = socket.fd;
    if (socket.port == 0) return;
    port_ = socket.port;
    thread_ = std::thread([this] { serve(); });
  }
  ~OneRequestListener() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  // The request once it has been answered.
  service::Incoming Take() {
    thread_.join();
    return request_;
  }

 private:
  void serve() {
    int connection = ::accept(fd_, nullptr, nullptr);
    if (connection < 0) return;
    std::string raw;
    char buffer[4096];
    std::size_t head_end = std::string::npos;
    std::size_t body_length = 0;
    // Reads until the blank line has been seen and the announced body has arrived; 4 is the length
    // of "\r\n\r\n". A closed connection or a read error ends the loop early.
    while (head_end == std::string::npos || raw.size() < head_end + 4 + body_length) {
      ssize_t n = ::read(connection, buffer, sizeof buffer);
      if (n <= 0) break;
      raw.append(buffer, static_cast<std::size_t>(n));
      if (head_end == std::string::npos && (head_end = raw.find("\r\n\r\n")) != raw.npos) {
        parseHead(raw.substr(0, head_end));
        // The leading zero turns an empty header value into "0", where stoul would throw on an
        // empty string. It does no harm to a real length, as "0120" is read in base 10 as 120.
        body_length = std::stoul("0" + request_.Header("Content-Length"));
      }
    }
    if (head_end != std::string::npos) request_.body = raw.substr(head_end + 4);
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    (void)!::write(connection, answer.data(), answer.size());
    ::close(connection);
  }
  void parseHead(const std::string& head) {
    auto lines = platform::Split(head, '\n');
    auto words = platform::Split(lines.front(), ' ');
    request_.method = words.at(0);
    request_.target = words.at(1);
    request_.path = request_.target.substr(0, request_.target.find('?'));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::string line = lines[i].substr(0, lines[i].find('\r'));
      std::size_t colon = line.find(':');
      // For a header with nothing after the colon the search finds no character, and the header is
      // still recorded, with an empty value. EmptyHeaderArrivesAsSigned depends on that.
      std::size_t value = line.find_first_not_of(' ', colon + 1);
      request_.headers.emplace_back(line.substr(0, colon),
                                    value == std::string::npos ? "" : line.substr(value));
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  service::Incoming request_;
};

// libcurl leaves out a header written with an empty value, yet the header is signed: a
// service that rebuilds the request from what arrived must find it, empty, to accept it.
TEST(ClientTransport, EmptyHeaderArrivesAsSigned) {
  OneRequestListener listener;
  ASSERT_GT(listener.port(), 0);
  utils::CumulaneConnection connection{
      "AK", "SK", "", fmt::format("http://127.0.0.1:{}", listener.port()), "w", "", ""};
  auto client = *utils::NewClient(connection);
  auto answer = client->CallApi("POST", datas::GetJobRunRequest{}, client->Header);
  service::Incoming received = listener.Take();
  ASSERT_TRUE(answer.has_value()) << answer.error().Message();
  // One empty string means that the header arrived exactly once, without a value.
  EXPECT_EQ(received.HeaderValues("X-Qzv-Region"), std::vector<std::string>{""});
  auto checked = service::CheckSignature(received, {"AK", "SK", ""});
  EXPECT_TRUE(checked.has_value()) << checked.error().Message();
}

// An endpoint's path is sent escaped in upper case, and signed as sent: a service that signs
// what arrived verifies it, whatever the path holds. A dry run shows that address; one that
// cannot be sent is refused by it as by a real call.
TEST(ClientTransport, EndpointPathIsSignedAsSent) {
  const std::pair<std::string, std::string> kPaths[] = {
      {"/api/\xc3\xbc-x", "/api/%C3%BC-x"},
      {"/api/%C3%BC-x", "/api/%C3%BC-x"},
      {"/a:b@c;d=e+f/", "/a:b@c;d=e+f/"},
      {"/q\xe2\x82\xac?x=\xc3\xbc", "/q%E2%82%AC?x=%C3%BC"},
  };
  for (const auto& [path, wire] : kPaths) {
    OneRequestListener listener;
    ASSERT_GT(listener.port(), 0);
    const std::string base = fmt::format("http://127.0.0.1:{}", listener.port());
    utils::CumulaneConnection connection{"AK", "SK", "r1", base + path, "w", "", ""};
    auto client = *utils::NewClient(connection);
    auto answer = client->CallApi("POST", datas::GetJobRunRequest{}, client->Header);
    service::Incoming received = listener.Take();
    ASSERT_TRUE(answer.has_value()) << answer.error().Message();
    EXPECT_EQ(received.target, wire) << path;
    auto checked = service::CheckSignature(received, {"AK", "SK", "r1"});
    EXPECT_TRUE(checked.has_value()) << path << ": " << checked.error().Message();

    client->DryRun = cli::DryRunShower(cli::DryRunForm::kText);
    std::string shown;
    platform::console::SetSinkForTest([&](std::string_view text) { shown += text; });
    (void)client->CallApi("POST", datas::GetJobRunRequest{}, client->Header);
    platform::console::SetSinkForTest({});
    EXPECT_TRUE(shown.starts_with("POST " + base + wire + "\n")) << shown;
  }
  Recorder recorder;
  for (std::string bad : {"http://h/a b", "http://h/a\tb", "http://h/a?x=\x7f"}) {
    auto client = MakeClient(recorder, bad);
    client->DryRun = cli::DryRunShower(cli::DryRunForm::kText);
    auto answer = client->CallApi("POST", datas::GetJobRunRequest{}, client->Header);
    ASSERT_FALSE(answer.has_value()) << bad;
    EXPECT_NE(answer.error().Kind(), platform::ErrorKind::kDryRun) << bad;
    EXPECT_TRUE(
        answer.error().Message().starts_with("parse \"" + bad + "\": invalid character in "))
        << answer.error().Message();
  }
  EXPECT_TRUE(recorder.sent.empty());
}

// A dry run shows the first request instead of sending it: the signature hidden, the scope
// and signed headers kept, secrets masked in the body, and the call fails as a dry one.
TEST(ClientTransport, DryRunSendsNothing) {
  Recorder recorder;
  auto client = MakeClient(recorder);
  client->DryRun = cli::DryRunShower(cli::DryRunForm::kJson);
  std::string shown;
  platform::console::SetSinkForTest([&](std::string_view text) { shown += text; });
  auto body = client->CallApiBody("POST", R"({"AccessKeySecret":"SK","Conf":["a.password=pw"]})",
                                  client->Header);
  platform::console::SetSinkForTest({});
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().Kind(), platform::ErrorKind::kDryRun);
  EXPECT_TRUE(recorder.sent.empty());
  EXPECT_NE(
      shown.find(R"("Body":"{\"AccessKeySecret\":\"******\",\"Conf\":[\"a.password=******\"]}")"),
      std::string::npos)
      << shown;
  EXPECT_NE(shown.find(R"("Authorization":"AWS4-HMAC-SHA256 Credential=AK/20150830/r1/qmx/)"),
            std::string::npos);
  EXPECT_NE(shown.find(R"(, Signature=******")"), std::string::npos) << shown;
  EXPECT_NE(shown.find(R"("StringToSign":"AWS4-HMAC-SHA256\n20150830T123600Z\n)"),
            std::string::npos);
  EXPECT_EQ(shown.find("SK\""), std::string::npos);
}

TEST(ClientTransport, MaskedRequestBody) {
  const std::pair<std::string, std::string> kCases[] = {
      {R"({"Conf":["spark.hadoop.fs.s3a.secret.key=x","spark.ok=y"]})",
       R"({"Conf":["spark.hadoop.fs.s3a.secret.key=******","spark.ok=y"]})"},
      {R"({"ExtraArgs":["--password","hunter2","--db-token=t","plain"]})",
       R"({"ExtraArgs":["--password","******","--db-token=******","plain"]})"},
      {R"({"Params":{"--conf":"fs.access.key=k","--name":"n"}})",
       R"({"Params":{"--conf":"fs.access.key=******","--name":"n"}})"},
      {R"({"Name":"a\"password=b"})", R"({"Name":"a\"password=******"})"},
      {R"({"Token":"t","x":"credential=c)", R"({"Token":"******","x":"credential=******)"},
      // Flink's main arguments, Ray's entrypoint and runtime environment.
      {R"({"MainArgs":["--password","p1","--api-token=p2","s3://AK:p3@b/x.jar","--n","v"]})",
       R"({"MainArgs":["--password","******","--api-token=******","s3://AK:******@b/x.jar","--n","v"]})"},
      {R"({"EntrypointCmd":"python x.py --password p1 --api-token=p2 --n v"})",
       R"({"EntrypointCmd":"python x.py --password ****** --api-token=****** --n v"})"},
      {R"({"RuntimeEnv":"{\"env_vars\": {\"DB_PASSWORD\": \"p1\", \"HOME\":\"/h\",\"API_TOKEN\":\"p\\\"2\"},\"pip\":[\"x\"]}"})",
       R"({"RuntimeEnv":"{\"env_vars\": {\"DB_PASSWORD\": \"******\", \"HOME\":\"/h\",\"API_TOKEN\":\"******\"},\"pip\":[\"x\"]}"})"},
  };
  for (const auto& [body, masked] : kCases) EXPECT_EQ(utils::MaskedRequestBody(body), masked);
}

}  // namespace
