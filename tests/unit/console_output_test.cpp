#include "cli/console_output.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/sigv4.h"
#include "test_support.h"
#include "utils/connection.h"

namespace {

// The raw answer some actions print is cut and masked as errors show it.
TEST(ConsoleOutput, PrintedBodyIsCutAndMasked) {
  test_support::CapturedConsole console;
  cli::PrintBody(R"({"Token":"tk","Message":")" + std::string(100'000, 'x') + R"("})");
  EXPECT_EQ(console.out, R"(body:  {"Token":"******","Message":")" +
                             std::string(64 * 1024 - 25, 'x') +
                             "... (34491 more bytes not shown)\n");
}

// Beside a masked body, its hash and the hashes built on it would confirm a guess at the
// secret: they are masked with it. A body shown whole keeps them, to compare with a server's.
TEST(ConsoleOutput, DryRunHashesFollowTheBody) {
  const std::pair<std::string, bool> kBodies[] = {
      {R"({"AccessKeySecret":"SK"})", true},
      {R"({"ExtraArgs":["--password","pw"]})", true},
      {R"({"Endpoint":"s3://a:pw@b/"})", true},
      {R"({"Name":"n"})", false},
  };
  for (const auto& [body, masked] : kBodies) {
    for (auto form : {cli::DryRunForm::kText, cli::DryRunForm::kJson}) {
      utils::CumulaneConnection connection{"AK", "SK", "r1", "http://h:8080", "w", "", ""};
      auto client = *utils::NewClient(connection);
      client->DryRun = cli::DryRunShower(form);
      std::string shown;
      platform::console::SetSinkForTest([&](std::string_view text) { shown += text; });
      (void)client->CallApiBody("POST", body, client->Header);
      platform::console::SetSinkForTest({});
      const std::string hash = platform::HexSha256(body);
      const bool text = form == cli::DryRunForm::kText;
      const std::string canonical_end =
          text ? "\n" + hash + "\n\nstring to sign:" : "\\n" + hash + "\"";
      const std::string masked_end =
          text ? "\n******\n\nstring to sign:\n" : "\\n******\",\"StringToSign\"";
      if (masked) {
        EXPECT_EQ(shown.find(hash), std::string::npos) << shown;
        EXPECT_NE(shown.find(masked_end), std::string::npos) << shown;
        EXPECT_TRUE(shown.ends_with(text ? "\n******\n" : "\\n******\"}\n")) << shown;
      } else {
        EXPECT_NE(shown.find(canonical_end), std::string::npos) << shown;
        EXPECT_EQ(shown.find(masked_end), std::string::npos) << shown;
      }
    }
  }
}

}  // namespace
