// https end to end: the local service with a certificate from a throw-away authority, and
// the client trusting that authority only through the CA bundle named in its environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "harness.h"

namespace {

using e2e::Service;
using e2e::TestAuthority;
using e2e::Workspace;

// The exact output of a run away from a terminal. On a terminal the same progress line comes
// wrapped in colour codes, as the last check of WithoutTheBundleTheCertificateIsRefused spells
// out.
const std::string kStatusOk =
    "正在执行【STATUS】操作...\nGet JobRunId: 【jr-tls】 Status: 【Running】\n";
const std::string kLogsOk =
    "正在执行【LOGS】操作...\nPrint driver logs\n"
    R"(meta: {"count":1,"total":3,"position":0,"page":"0","size":"1","from":"0","tail":"","version":1})"
    "\n"
    R"(meta: {"count":2,"total":3,"position":1,"page":"0","size":"10000","from":"1","tail":"","version":1})"
    "\n"
    "INFO driver jr-tls line 000001\nINFO driver jr-tls line 000002\n\n";

class TlsE2E : public ::testing::Test {
 protected:
  // The san goes into the server's certificate. The default matches the address the client
  // connects to, so a derived fixture can break just the host name check by passing another.
  explicit TlsE2E(const std::string& san = "IP:127.0.0.1")
      : service({}, authority.Issue("server", san)) {
    ws.WriteStandardConnection(service.endpoint());
    // Three lines that do not grow keep the total at 3, which the records in kLogsOk depend on.
    service.Admin("POST", "/admin/run",
                  R"({"JobRunId":"jr-tls","WorkspaceId":"ws-e2e","State":"Running",)"
                  R"("lines":3,"grow":false})");
  }
  // Both calls must fail on the certificate before any request reaches the service.
  void ExpectRefused(const std::map<std::string, std::string>& env, const std::string& reason) {
    // Empties the record so that the last check sees only what the two submits below send.
    service.Admin("POST", "/admin/requests/clear");
    auto status = ws.Submit({"--status", "jr-tls"}, env);
    EXPECT_EQ(status.status, 1);
    EXPECT_EQ(status.out, "正在执行【STATUS】操作...\n执行【STATUS】失败，错误信息：Post \"" +
                              service.endpoint() + "\": " + reason + "\n");
    auto logs = ws.Submit({"--logs", "jr-tls", "-n", "2"}, env);
    EXPECT_EQ(logs.status, 1);
    // The address is that of the first, one-line request for the log, so the command stops there
    // and does not go on to the tail.
    EXPECT_EQ(logs.out,
              "正在执行【LOGS】操作...\nPrint driver logs\n执行【LOGS】失败，错误信息：Get \"" +
                  service.endpoint() +
                  "?Action=GetSparkLog&Region=cn-e2e-1&Version=2024-08-14&from=0&page=0&"
                  "pod=jr-tls-driver&size=1&workspace_id=ws-e2e\": " +
                  reason + "\n");
    // The messages alone would not show when the client gave up; an empty record shows that
    // nothing was sent over the refused connection.
    EXPECT_TRUE(service.Requests().empty());
  }

  TestAuthority authority;  // before the service, which needs its certificate
  Service service;
  Workspace ws;
};

TEST_F(TlsE2E, StatusAndDriverLogWithTheBundleFromTheEnvironment) {
  // Guards the rest of the test: over plain http the commands could succeed without a certificate
  // being checked at all.
  ASSERT_EQ(service.endpoint().rfind("https://127.0.0.1:", 0), 0u) << service.endpoint();
  std::string bundle = authority.bundle().string();
  // Level 0 lets the debug line through that the search in the log below needs.
  auto status = ws.Submit({"--status", "jr-tls"},
                          {{"CURL_CA_BUNDLE", bundle}, {"QZV_SPARK_SUBMIT_LOG_LEVEL", "0"}});
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.out, kStatusOk);
  auto log = ws.Log();
  EXPECT_NE(
      std::find(log.begin(), log.end(), "[D] CA bundle: " + bundle + " (from CURL_CA_BUNDLE)"),
      log.end());

  // The other variable on its own, to show that either one is enough.
  auto logs = ws.Submit({"--logs", "jr-tls", "-n", "2"}, {{"SSL_CERT_FILE", bundle}});
  EXPECT_EQ(logs.status, 0);
  EXPECT_EQ(logs.out, kLogsOk);
}

TEST_F(TlsE2E, FirstBundleVariableSetWins) {
  // A second authority with a bundle of its own, which did not issue the server's certificate.
  TestAuthority stranger;
  std::string ours = authority.bundle().string();
  std::string theirs = stranger.bundle().string();
  // An empty first variable counts as unset, so the second is used. Otherwise the first decides
  // alone: a wrong second does no harm, and a right second does not rescue a wrong first.
  struct Case {
    std::map<std::string, std::string> env;
    int status;
  } cases[] = {
      {{{"CURL_CA_BUNDLE", ""}, {"SSL_CERT_FILE", ours}}, 0},
      {{{"CURL_CA_BUNDLE", ours}, {"SSL_CERT_FILE", theirs}}, 0},
      {{{"CURL_CA_BUNDLE", theirs}, {"SSL_CERT_FILE", ours}}, 1},
  };
  for (const auto& c : cases) {
    auto r = ws.Submit({"--status", "jr-tls"}, c.env);
    EXPECT_EQ(r.status, c.status) << r.out;
    if (c.status == 0) {
      EXPECT_EQ(r.out, kStatusOk);
    } else {
      EXPECT_NE(r.out.find("SSL certificate problem: unable to get local issuer certificate"),
                std::string::npos)
          << r.out;
    }
  }
}

TEST_F(TlsE2E, WithoutTheBundleTheCertificateIsRefused) {
  ExpectRefused({}, "SSL certificate problem: unable to get local issuer certificate");
  // On a terminal the progress line is green (32) and the failure red (31), and each line ends in
  // "\r\n".
  auto r = ws.SubmitOnTerminal({"--status", "jr-tls"}, {{"TERM", "xterm"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out,
      "\x1b[32m正在执行【STATUS】操作...\x1b[0m\r\n\x1b[31m执行【STATUS】失败，错误信息：Post \"" +
          service.endpoint() +
          "\": SSL certificate problem: unable to get local issuer certificate\x1b[0m\r\n");
}

class TlsOtherHostE2E : public TlsE2E {
 protected:
  TlsOtherHostE2E() : TlsE2E("DNS:elsewhere.test") {}
};

TEST_F(TlsOtherHostE2E, ACertificateForAnotherHostIsRefused) {
  // The right bundle is given so that the issuer is accepted and the host name is the one thing
  // left to refuse; without it the issuer error would hide this one.
  ExpectRefused({{"CURL_CA_BUNDLE", authority.bundle().string()}},
                "SSL: no alternative certificate subject name matches target host name "
                "'127.0.0.1'");
}

}  // namespace
