/*
 * Signs requests with platform::SignV4 and passes them to CheckSignature to pin down what the
 * service accepts and what it refuses. signedRequest builds a request in its received form, and
 * the tests then alter that request, the credentials or the clock before the check. A change made
 * after signing must be refused if the signature covers it and ignored if it does not. The date
 * has tests of its own, because it must be a signed header and lie within 15 minutes of the
 * service's clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "../../service/signature.h"

namespace service {
namespace {

const Credentials kCredentials{"AKID", "secret-key", "r1"};

// A request signed the way the client signs it, as the service then receives it.
Incoming signedRequest(const std::string& method, const std::string& target,
                       const std::string& body) {
  Incoming in;
  in.method = method;
  in.target = target;
  in.body = body;
  in.headers = {{"Action", "GetJobRun"},
                {"Content-Type", "application/json"},
                {"Host", "127.0.0.1:8080"},
                {"X-Qzv-Request-Id", "rid-1"}};
  platform::HttpRequestToSign request;
  request.method = method;
  auto q = target.find('?');
  request.path = target.substr(0, q);
  // Without a '?' q is npos, and npos + 1 wraps to 0, so an unguarded substr would return the
  // whole target as the query.
  request.query = q == std::string::npos ? "" : target.substr(q + 1);
  // Copied before the two signing headers are appended below, so the signer is given just the four
  // headers above and returns the date and authorization itself.
  request.headers = in.headers;
  auto signed_parts = platform::SignV4(
      request, body,
      {kCredentials.access_key_id, kCredentials.access_key_secret, kCredentials.region, "qmx"},
      std::chrono::system_clock::now());
  EXPECT_TRUE(signed_parts) << signed_parts.error().Message();
  in.headers.emplace_back("X-Amz-Date", signed_parts->amz_date);
  in.headers.emplace_back("Authorization", signed_parts->authorization);
  return in;
}

// Matches the name without regard to case and overwrites its value; a name that is absent is not
// added.
void setHeader(Incoming& in, const std::string& name, const std::string& value) {
  for (auto& [key, v] : in.headers) {
    if (platform::EqualFold(key, name)) v = value;
  }
}

TEST(ServiceSignature, AcceptsTheClientsSignatureForPostAndGet) {
  EXPECT_TRUE(
      CheckSignature(signedRequest("POST", "/", R"({"Action":"GetJobRun"})"), kCredentials));
  auto get = signedRequest("GET", "/?Action=GetClientVersion&Region=r1&version=1.0+beta%2B1", "");
  auto checked = CheckSignature(get, kCredentials);
  EXPECT_TRUE(checked) << checked.error().Message();
}

TEST(ServiceSignature, RejectsAnyChangeAfterSigning) {
  struct Case {
    std::string name;
    std::function<void(Incoming&, Credentials&)> change;
  } cases[] = {
      {"body", [](Incoming& in, Credentials&) { in.body += " "; }},
      {"signed header value",
       [](Incoming& in, Credentials&) { setHeader(in, "Action", "ListJobRuns"); }},
      {"host", [](Incoming& in, Credentials&) { setHeader(in, "Host", "127.0.0.1:9"); }},
      {"method", [](Incoming& in, Credentials&) { in.method = "PUT"; }},
      {"query", [](Incoming& in, Credentials&) { in.target = "/?x=1"; }},
      {"secret", [](Incoming&, Credentials& c) { c.access_key_secret = "other"; }},
      {"key id", [](Incoming&, Credentials& c) { c.access_key_id = "OTHER"; }},
      {"region", [](Incoming&, Credentials& c) { c.region = "r2"; }},
      {"missing authorization",
       [](Incoming& in, Credentials&) { setHeader(in, "Authorization", ""); }},
      {"date not signed",
       [](Incoming& in, Credentials&) {
         for (auto& [key, value] : in.headers) {
           if (key != "Authorization") continue;
           // The leading semicolon means the date must not come first in the signed list. If the
           // text were not found, erase would throw std::out_of_range at npos.
           auto at = value.find(";x-amz-date");
           value.erase(at, std::string(";x-amz-date").size());
         }
       }},
      {"garbage", [](Incoming& in, Credentials&) { setHeader(in, "Authorization", "Basic abc"); }},
  };
  for (const auto& c : cases) {
    // Signed afresh and checked against a copy of the credentials, so no change leaks into the
    // next case.
    Incoming in = signedRequest("POST", "/", R"({"Action":"GetJobRun"})");
    Credentials credentials = kCredentials;
    c.change(in, credentials);
    EXPECT_FALSE(CheckSignature(in, credentials)) << c.name;
  }
}

TEST(ServiceSignature, RequiresTheDateUnderTheSignature) {
  Incoming in = signedRequest("GET", "/?Action=GetClientVersion", "");
  for (auto& [key, value] : in.headers) {
    if (key == "Authorization") value.replace(value.find(";x-amz-date"), 11, "");
  }
  auto checked = CheckSignature(in, kCredentials);
  ASSERT_FALSE(checked);
  // The signature no longer matches either, so the exact message shows that the missing date is
  // what gets reported.
  EXPECT_EQ(checked.error().Message(), "x-amz-date is not a signed header");
}

// Correctly signed, but dated too far from the service's clock: a replay, or one kept for
// later.
TEST(ServiceSignature, RefusesDatesMoreThanFifteenMinutesOff) {
  Incoming in = signedRequest("POST", "/", "{}");
  std::string date = in.Header("X-Amz-Date");
  // Taken from the header, which holds whole seconds, and not from a second clock reading, so the
  // 15-minute edges below are exact: 900 seconds passes and 901 fails.
  auto signed_at = *platform::ParseAmzDate(date);
  using std::chrono::minutes;
  using std::chrono::seconds;
  EXPECT_TRUE(CheckSignature(in, kCredentials, signed_at + minutes(15)));
  EXPECT_TRUE(CheckSignature(in, kCredentials, signed_at - minutes(15)));
  for (auto now : {signed_at + minutes(15) + seconds(1), signed_at - minutes(15) - seconds(1),
                   signed_at + std::chrono::hours(24 * 365 * 25)}) {
    auto checked = CheckSignature(in, kCredentials, now);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().Message(), "the request is dated " + date +
                                             ", more than 15 minutes from the service's clock (" +
                                             platform::FormatAmzDate(now) + ")");
  }
}

TEST(ServiceSignature, UnsignedHeadersMayChange) {
  Incoming in = signedRequest("POST", "/", "{}");
  // Appended after signing, so these names are not in the signed list and the check must not count
  // them.
  in.headers.emplace_back("User-Agent", "whatever");
  in.headers.emplace_back("Accept-Encoding", "gzip");
  EXPECT_TRUE(CheckSignature(in, kCredentials));
}

}  // namespace
}  // namespace service
