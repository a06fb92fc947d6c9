#include <gtest/gtest.h>

#include <string>

#include "../../service/faults.h"

namespace service {
namespace {

TEST(ServiceFaults, ParsesFlagForms) {
  struct Case {
    std::string text;
    std::string action;
    FaultMode mode;
    std::int64_t code;
    std::string message;
    std::int64_t delay_ms;
  } cases[] = {
      {"GetJobRun=code:5001", "GetJobRun", FaultMode::kCode, 5001, "", 0},
      {"GetJobRun=code:-1:a:b", "GetJobRun", FaultMode::kCode, -1, "a:b", 0},
      {"*=html500", "*", FaultMode::kHtml500, 0, "", 0},
      {"ListJobRuns=delay:1500", "ListJobRuns", FaultMode::kDelay, 0, "", 1500},
      {"GetSparkLog=close", "GetSparkLog", FaultMode::kClose, 0, "", 0},
      {"StartJobRun=html200", "StartJobRun", FaultMode::kHtml200, 0, "", 0},
      {"StartRayJobRun=garbled", "StartRayJobRun", FaultMode::kGarbled, 0, "", 0},
      {"DetailWorkspace=secret-body", "DetailWorkspace", FaultMode::kSecretBody, 0, "", 0},
      {"GetFlinkJobRun=status:503", "GetFlinkJobRun", FaultMode::kStatus, 503, "", 0},
      {"*=status:429:slow down", "*", FaultMode::kStatus, 429, "slow down", 0},
      {"GetJobRun=status:400", "GetJobRun", FaultMode::kStatus, 400, "", 0},
      {"GetJobRun=status:599", "GetJobRun", FaultMode::kStatus, 599, "", 0},
      {"GetJobRun=gateway:429", "GetJobRun", FaultMode::kGateway, 429, "", 0},
      {"GetJobRun=other-run", "GetJobRun", FaultMode::kOtherRun, 0, "", 0},
      {"GetSparkLog=previous-page", "GetSparkLog", FaultMode::kPreviousPage, 0, "", 0},
      {"ListRayJobRuns=list-lag:60000", "ListRayJobRuns", FaultMode::kListLag, 0, "", 60000},
  };
  for (const auto& c : cases) {
    auto parsed = ParseFaultFlag(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().Message();
    EXPECT_EQ(parsed->first, c.action) << c.text;
    EXPECT_EQ(parsed->second.mode, c.mode) << c.text;
    EXPECT_EQ(parsed->second.code, c.code) << c.text;
    EXPECT_EQ(parsed->second.message, c.message) << c.text;
    EXPECT_EQ(parsed->second.delay_ms, c.delay_ms) << c.text;
  }
  for (const char* bad :
       {"GetJobRun", "=code:1", "GetJobRun=code", "GetJobRun=code:x", "GetJobRun=delay:-5",
        "GetJobRun=delay:600001", "GetJobRun=null:3", "GetJobRun=status", "GetJobRun=status:x",
        "GetJobRun=status:200", "GetJobRun=status:399", "GetJobRun=status:600",
        "GetJobRun=gateway:200", "GetJobRun=other-run:1", "GetJobRun=garbled:1",
        "GetJobRun=html200:x", "GetSparkLog=previous-page:1", "ListJobRuns=list-lag",
        "ListJobRuns=list-lag:600001"}) {
    EXPECT_FALSE(ParseFaultFlag(bad)) << bad;
  }
  EXPECT_EQ(ParseFaultFlag("GetJobRun=status:200").error().Message(),
            "--fault: mode status wants an HTTP status from 400 to 599 as its code, got 200");
}

TEST(ServiceFaults, GatewayAndOtherRunBodies) {
  EXPECT_EQ(GatewayBody(429, ""), R"({"message":"Too Many Requests"})");
  EXPECT_EQ(GatewayBody(503, ""), R"({"message":"Service Unavailable"})");
  EXPECT_EQ(GatewayBody(502, ""), R"({"message":"Bad Gateway"})");
  EXPECT_EQ(GatewayBody(504, ""), R"({"message":"Gateway Timeout"})");
  EXPECT_EQ(GatewayBody(504, "upstream gone"), R"({"message":"upstream gone"})");
  EXPECT_EQ(OtherRunBody(R"({"Code":0,"Data":{"JobRunId":"jr-1","Name":"n","State":"Running"}})"),
            R"({"Code":0,"Data":{"JobRunId":"jr-other","Name":"n","State":"Succeeded"}})");
}

TEST(ServiceFaults, CountedFaultExpiresAndExactActionWins) {
  FaultTable table;
  Fault html;
  html.mode = FaultMode::kHtml500;
  Fault counted;
  counted.code = 7;
  // Two requests may take this fault. The catch-all sets no count and is still there after it has
  // been taken.
  counted.remaining = 2;
  table.Set("*", html);
  table.Set("GetJobRun", counted);
  // Take changes the table, so the order of these calls matters: the count goes from 2 to 0 in two
  // calls, and the third falls through to "*".
  EXPECT_EQ(table.Take("GetJobRun")->code, 7);
  EXPECT_EQ(table.Take("GetJobRun")->code, 7);
  EXPECT_EQ(table.Take("GetJobRun")->mode, FaultMode::kHtml500);  // back to the catch-all
  EXPECT_EQ(table.Take("ListJobRuns")->mode, FaultMode::kHtml500);
  table.Clear();
  EXPECT_FALSE(table.Take("GetJobRun"));
}

TEST(ServiceFaults, BodyTransforms) {
  const std::string body = R"({"Code":0,"Message":"","RequestId":"r","Data":{"Code":1}})";
  // Only the outer Code becomes a string; the one inside Data keeps its number. A sign moves
  // inside the quotes with its digits.
  EXPECT_EQ(WrongTypeBody(body), R"({"Code":"0","Message":"","RequestId":"r","Data":{"Code":1}})");
  EXPECT_EQ(WrongTypeBody(R"({"Code":-12,"M":1})"), R"({"Code":"-12","M":1})");
  // Half of the body is kept, here 5 of 10 bytes.
  EXPECT_EQ(TruncatedBody("0123456789"), "01234");
  std::string secret = SecretBody("rid", "pw-123", "sk-456");
  EXPECT_NE(secret.find(R"("SparkPassword":"pw-123")"), std::string::npos);
  EXPECT_NE(secret.find(R"("AccessKeySecret":"sk-456")"), std::string::npos);
  // Without its closing brace the body does not parse, so a client that quotes unreadable answers
  // in its errors would show both secrets.
  EXPECT_NE(secret.back(), '}');
}

}  // namespace
}  // namespace service
