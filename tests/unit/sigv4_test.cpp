/*
 * Checks SigV4 signing, verification and date handling, first against a directory of vector cases
 * and then with small handmade requests. For a vector case, parseRequest turns the raw request
 * into a signable request and a body, SignV4 signs them, and the canonical request, string to sign
 * and authorization are compared with the texts stored beside it. The same request, now carrying
 * its Authorization header, then goes through VerifySigV4. The signing tests share one fixed time
 * and mostly one credential set, and the expected texts depend on both.
 */
#include "platform/sigv4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/strings.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::sys_days;
using namespace std::chrono_literals;

// Midnight UTC of the day plus 12 h 36 min, the instant the expectations spell as
// 20150830T123600Z; changing it breaks the vector comparisons and the literal dates below.
const auto kSuiteTime = sys_days(std::chrono::year(2015) / 8 / 30) + 12h + 36min;
const platform::SigV4Credentials kSuiteCredentials{
    "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "us-east-1", "service"};

// The public vectors ship with the sources; CUMULANE_SIGV4_SUITE points at another copy.
fs::path suiteDir() {
  // A variable that is set but empty counts as unset, so the copy in the source tree is used.
  if (const char* path = std::getenv("CUMULANE_SIGV4_SUITE"); path && *path) return path;
  return fs::path(CUMULANE_SOURCE_DIR) / "tests" / "data" / "sigv4-suite";
}

struct SuiteRequest {
  platform::HttpRequestToSign request;
  std::string body;
};

// The raw request of a case: request line, headers (continuation lines joined to the value
// with one blank), a blank line, the body.
SuiteRequest parseRequest(const std::string& raw) {
  SuiteRequest parsed;
  std::size_t at = 0;
  auto nextLine = [&](std::string& line) {
    // `at` passes the size only once the last line is handed out: "ab" gives one line and leaves
    // `at` at 3, while "ab\n" also gives a final empty line.
    if (at > raw.size()) return false;
    std::size_t end = raw.find('\n', at);
    if (end == std::string::npos) end = raw.size();
    line = raw.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string line;
  nextLine(line);
  std::size_t method_end = line.find(' ');
  // Searching from the right keeps blanks inside the target: in "GET /a b HTTP/1.1" the method
  // ends at 3 and the target at 8, which leaves the four characters "/a b".
  std::size_t target_end = line.rfind(" HTTP/");
  parsed.request.method = line.substr(0, method_end);
  std::string target = line.substr(method_end + 1, target_end - method_end - 1);
  std::size_t question = target.find('?');
  parsed.request.path = target.substr(0, question);
  if (question != std::string::npos) parsed.request.query = target.substr(question + 1);

  auto& headers = parsed.request.headers;
  while (nextLine(line) && !line.empty()) {
    if ((line[0] == ' ' || line[0] == '\t') && !headers.empty()) {
      headers.back().second += " " + line.substr(line.find_first_not_of(" \t"));
      continue;
    }
    std::size_t colon = line.find(':');
    // Blanks after the colon stay in the value, so the signer receives it as written.
    headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    if (platform::EqualFold(headers.back().first, "Host")) {
      parsed.request.host = headers.back().second;
    }
  }
  // Without a blank line after the headers `at` can be one past the end, where substr would throw;
  // the body stays empty then.
  if (at < raw.size()) parsed.body = raw.substr(at);
  return parsed;
}

TEST(SigV4Suite, EveryCaseMatchesByteForByte) {
  fs::path dir = suiteDir();
  ASSERT_TRUE(fs::is_directory(dir))
      << "SigV4 test suite not found at " << dir
      << "; set CUMULANE_SIGV4_SUITE to the directory holding the case directories";
  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(dir)) {
    fs::path name = entry.path().filename();
    // A case directory holds a .req file bearing its own name; other entries are passed over, and
    // deeper levels are not searched.
    if (entry.is_directory() && fs::exists(entry.path() / (name.string() + ".req"))) {
      cases.push_back(entry.path());
    }
  }
  std::sort(cases.begin(), cases.end());
  // With no cases the loop below would check nothing and the test would pass.
  ASSERT_FALSE(cases.empty()) << "no case directories in " << dir;

  for (const auto& path : cases) {
    std::string name = path.filename().string();
    SCOPED_TRACE(name);
    auto file = [&](std::string_view extension) { return path / (name + std::string(extension)); };
    auto input = parseRequest(test_support::ReadText(file(".req")));
    auto parts = platform::SignV4(input.request, input.body, kSuiteCredentials, kSuiteTime);
    // The lines below dereference the result, so a signing failure ends the whole test, not just
    // this case.
    ASSERT_TRUE(parts.has_value()) << parts.error().Message();
    EXPECT_EQ(parts->canonical_request, test_support::ReadText(file(".creq")));
    EXPECT_EQ(parts->string_to_sign, test_support::ReadText(file(".sts")));
    EXPECT_EQ(parts->authorization, test_support::ReadText(file(".authz")));
    EXPECT_EQ(parts->amz_date, "20150830T123600Z");

    // The receiving side accepts exactly what was signed.
    input.request.headers.emplace_back("Authorization", parts->authorization);
    auto verified = platform::VerifySigV4(input.request, input.body, kSuiteCredentials);
    EXPECT_TRUE(verified.has_value()) << verified.error().Message();
  }
}

platform::HttpRequestToSign getRequest(std::string query) {
  platform::HttpRequestToSign request;
  request.method = "GET";
  request.path = "/";
  request.query = std::move(query);
  request.host = "127.0.0.1:8080";
  request.headers = {{"Action", "GetSparkLog"}, {"Accept", "application/json"}};
  return request;
}

TEST(SigV4Signer, EmptyKeyIdOrSecretFails) {
  for (const auto& credentials : {platform::SigV4Credentials{"", "secret", "r", "qmx"},
                                  platform::SigV4Credentials{"AK", "", "r", "qmx"}}) {
    auto parts = platform::SignV4(getRequest(""), "", credentials, kSuiteTime);
    ASSERT_FALSE(parts.has_value());
    EXPECT_EQ(parts.error().Message(), "access key id or secret access key is empty");
  }
}

TEST(SigV4Signer, QueryFromTheWireIsDecodedAndReencoded) {
  auto parts = platform::SignV4(getRequest("version=1.0+beta&plus=a%2Bb&Action=GetClientVersion"),
                                "", kSuiteCredentials, kSuiteTime);
  ASSERT_TRUE(parts.has_value());
  // The plus in 1.0+beta is decoded to a blank and written back as %20, while %2B is decoded to a
  // plus and encoded again. Parameters are sorted by byte value, so the capital A of Action comes
  // first.
  EXPECT_EQ(parts->canonical_request,
            "GET\n/\nAction=GetClientVersion&plus=a%2Bb&version=1.0%20beta\n"
            "accept:application/json\naction:GetSparkLog\nhost:127.0.0.1:8080\n"
            "x-amz-date:20150830T123600Z\n\n"
            "accept;action;host;x-amz-date\n"
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SigV4Signer, SignsEveryHeaderButAnOldSignatureAndReplacesTheDate) {
  auto request = getRequest("");
  request.headers.emplace_back("X-Amz-Date", "19990101T000000Z");
  request.headers.emplace_back("Authorization", "stale");
  request.headers.emplace_back("Host", "ignored.example");  // the host field wins
  // The extra 999 ms must not reach the header: the time is cut to the whole second, not rounded
  // up to 123601.
  auto headers = platform::SigV4Headers(request, "{}", kSuiteCredentials,
                                        kSuiteTime + std::chrono::milliseconds(999));
  ASSERT_TRUE(headers.has_value());
  // Only the two headers to be added come back, not the request's own.
  ASSERT_EQ(headers->size(), 2u);
  EXPECT_EQ((*headers)[0].first, "X-Amz-Date");
  EXPECT_EQ((*headers)[0].second, "20150830T123600Z");
  EXPECT_EQ((*headers)[1].first, "Authorization");
  EXPECT_NE(
      (*headers)[1].second.find("Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                                "SignedHeaders=accept;action;host;x-amz-date, Signature="),
      std::string::npos);
}

TEST(SigV4Verify, RejectsWhatWasNotSigned) {
  // The cases below edit headers by position, so the order built here matters: Action 0, Accept 1,
  // X-Amz-Date 2, Authorization 3, User-Agent 4.
  auto base = getRequest("pod=jr-1-driver&from=0");
  auto parts = platform::SignV4(base, "", kSuiteCredentials, kSuiteTime);
  ASSERT_TRUE(parts.has_value());
  base.headers.emplace_back("X-Amz-Date", parts->amz_date);
  base.headers.emplace_back("Authorization", parts->authorization);
  // Headers added after signing (by the HTTP client) are not part of the check.
  base.headers.emplace_back("User-Agent", "curl");

  struct Case {
    std::string name;
    // Edits the verifier's copies of the request, body and credentials; the signature stays the
    // one made from the unedited request.
    std::function<void(platform::HttpRequestToSign&, std::string&, platform::SigV4Credentials&)>
        change;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"untouched", [](auto&, auto&, auto&) {}, ""},
      {"query", [](auto& r, auto&, auto&) { r.query = "pod=jr-2-driver&from=0"; },
       "signature does not match"},
      {"body", [](auto&, auto& body, auto&) { body = "x"; }, "signature does not match"},
      {"header", [](auto& r, auto&, auto&) { r.headers[0].second = "Other"; },
       "signature does not match"},
      {"secret", [](auto&, auto&, auto& c) { c.secret_access_key = "other"; },
       "signature does not match"},
      {"key id", [](auto&, auto&, auto& c) { c.access_key_id = "AKOTHER"; },
       "unknown access key id"},
      {"region", [](auto&, auto&, auto& c) { c.region = "cn-north-1"; },
       "credential scope names another region or service"},
      {"signed header removed", [](auto& r, auto&, auto&) { r.headers.erase(r.headers.begin()); },
       "signed header action is missing"},
      {"no signature",
       [](auto& r, auto&, auto&) {
         // The first call drops User-Agent, the second Authorization.
         r.headers.pop_back();
         r.headers.pop_back();
       },
       "missing Authorization header"},
      {"malformed", [](auto& r, auto&, auto&) { r.headers[3].second = "AWS4-HMAC-SHA256 x"; },
       "malformed Authorization header"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    auto request = base;
    std::string body;
    auto credentials = kSuiteCredentials;
    test.change(request, body, credentials);
    auto verified = platform::VerifySigV4(request, body, credentials);
    if (test.error.empty()) {
      EXPECT_TRUE(verified.has_value()) << verified.error().Message();
    } else {
      ASSERT_FALSE(verified.has_value());
      EXPECT_EQ(verified.error().Message(), test.error);
    }
  }
}

TEST(SigV4Date, FormatsAndParsesUtc) {
  EXPECT_EQ(platform::FormatAmzDate(kSuiteTime), "20150830T123600Z");
  auto parsed = platform::ParseAmzDate("20150830T123600Z");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, kSuiteTime);
  // In order: the final Z missing, a February 30, a letter O for a zero, and an hour of 24.
  for (std::string_view bad :
       {"20150830T123600", "20150230T123600Z", "2015083OT123600Z", "20150830T243600Z",
        // past the clock's range either way
        "41980202T000000Z", "99991231T235959Z", "00000101T000000Z", "16770101T000000Z"}) {
    EXPECT_FALSE(platform::ParseAmzDate(bad).has_value()) << bad;
  }
  // The last whole second the clock holds still parses.
  EXPECT_TRUE(platform::ParseAmzDate("22620411T234716Z").has_value());
}

}  // namespace
