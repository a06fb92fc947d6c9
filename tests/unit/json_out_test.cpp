#include "platform/json_out.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "datas/spark.h"
#include "platform/json.h"
#include "platform/json_document.h"
#include "platform/mask_body.h"
#include "platform/record.h"

namespace {

struct Pieces {
  std::vector<std::string> got;
  platform::JsonOut::Sink Sink() {
    return [this](std::string_view piece) {
      got.emplace_back(piece);
      return true;
    };
  }
  std::string Joined() const {
    std::string all;
    for (const auto& piece : got) all += piece;
    return all;
  }
};

// A long string goes out in pieces, cut where no character is split, and reads as one literal.
TEST(JsonOut, LongStringsGoOutInPiecesThatJoinToTheLiteral) {
  std::string text;
  // Two-, three- and four-byte characters, line separators, markup, bad bytes and a cut-off
  // sequence, so that piece ends fall inside each of them somewhere.
  const std::string unit =
      "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x80\xa8<\xff\x80\xe2\x82\"\\\n";
  while (text.size() < 300 * 1024) text += unit;
  for (std::size_t shift = 0; shift < unit.size(); ++shift) {
    std::string shifted = std::string(shift, 'x') + text;
    Pieces pieces;
    platform::JsonOut out(pieces.Sink(), /*mask=*/false);
    out.String(shifted);
    ASSERT_TRUE(out.Flush());
    EXPECT_EQ(pieces.Joined(), platform::JsonQuote(shifted)) << shift;
    EXPECT_GT(pieces.got.size(), 4u);
    for (const auto& piece : pieces.got) EXPECT_LE(piece.size(), 6u * 64 * 1024 + 16);
  }
}

TEST(JsonOut, StopsAtTheFirstRefusedPiece) {
  int calls = 0;
  platform::JsonOut out(
      [&](std::string_view) {
        ++calls;
        return false;
      },
      /*mask=*/false);
  out.String(std::string(200 * 1024, 'a'));
  out.Raw("tail");
  EXPECT_FALSE(out.Flush());
  EXPECT_TRUE(out.Failed());
  EXPECT_EQ(calls, 1);
}

struct Holder {
  std::string Name;
  std::string Token;
  std::optional<std::string> SparkPassword;
  std::vector<std::string> Tokens;
  std::map<std::string, std::string> Params;

  static constexpr auto Fields() {
    return platform::Table<Holder>(
        platform::Field("Name", &Holder::Name), platform::Field("token", &Holder::Token),
        platform::Field("SparkPassword", &Holder::SparkPassword),
        platform::Field("Token", &Holder::Tokens), platform::Field("Params", &Holder::Params));
  }
};

// Masking as the document is written gives what masking the whole text gave, and also masks
// the secrets of JSON held in a string value.
TEST(JsonOut, MasksSecretValuesAsTheyAreWritten) {
  struct Case {
    Holder holder;
    std::string want;
  } cases[] = {
      {{"n", "t", "p", {"x"}, {{"--token", "tk"}, {"--name", "nm"}}},
       R"({"Name":"n","token":"******","SparkPassword":"******","Token":["x"],)"
       R"("Params":{"--name":"nm","--token":"******"}})"},
      {{"", "", std::nullopt, {}, {}},
       R"({"Name":"","token":"","SparkPassword":null,"Token":[],"Params":{}})"},
      {{R"(<{"AccessKeySecret":"sk","a":"b"}>)", "", "", {}, {{"--ZO7-SECRET-KEY", ""}}},
       R"({"Name":"\u003c{\"AccessKeySecret\":\"******\",\"a\":\"b\"}\u003e","token":"",)"
       R"("SparkPassword":"","Token":[],"Params":{"--ZO7-SECRET-KEY":""}})"},
      // A URL's password, in a value of any key, as in a body masked whole.
      {{"s3://AK:SECRET@bucket/x.jar", "", std::nullopt, {}, {}},
       R"({"Name":"s3://AK:******@bucket/x.jar","token":"","SparkPassword":null,"Token":[],)"
       R"("Params":{}})"},
  };
  for (const auto& c : cases) {
    Pieces pieces;
    platform::JsonOut out(pieces.Sink(), /*mask=*/true);
    platform::WriteJson(out, c.holder);
    ASSERT_TRUE(out.Flush());
    EXPECT_EQ(pieces.Joined(), c.want);
    EXPECT_EQ(pieces.Joined(), platform::MaskBodySecrets(platform::ToJson(c.holder)));
  }
  // Requests are sent as they are: ToJson never masks.
  EXPECT_EQ(platform::ToJson(cases[0].holder).find("******"), std::string::npos);
}

// The masker meets every string in order and learns which follow a string in a list, so that
// the argument after a secret option is hidden, but not a member's value under such a key
// (a key after a member counts as following it, as in a body masked whole).
TEST(JsonOut, MaskerSeesEachStringAndWhetherItFollowsOneInAList) {
  std::vector<std::string> seen;
  std::string text;
  platform::JsonOut out(
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      /*mask=*/false, 8);
  out.SetMasker([&](std::string_view s, bool next_in_list) -> std::optional<std::string> {
    seen.push_back(std::string(s) + (next_in_list ? "+" : ""));
    if (next_in_list && seen.size() >= 2 && seen[seen.size() - 2].starts_with("--pw")) {
      return "******";
    }
    return std::nullopt;
  });
  out.Raw('{');
  out.Key("--pw");
  out.String("kept");
  out.Raw(',');
  out.Key("Args");
  out.Raw('[');
  out.String("--pw");
  out.Raw(',');
  out.String("hidden");
  out.Raw(',');
  out.String("last");
  out.Raw("]}");
  ASSERT_TRUE(out.Flush());
  EXPECT_EQ(text, R"({"--pw":"kept","Args":["--pw","******","last"]})");
  EXPECT_EQ(seen, (std::vector<std::string>{"--pw", "kept", "Args+", "--pw", "hidden+", "last+"}));
}

TEST(JsonDocument, WritesTheKeptRecordAtTheEndWithMoreMembers) {
  datas::GetJobRunResponseBodyJobRun run;
  run.JobRunId = "jr-1";
  run.State = "Running";
  platform::JsonDocument document = platform::JsonDocument::Of(run);
  run.State = "changed after";  // the document holds its own copy
  Pieces plain, more;
  ASSERT_TRUE(document.WriteTo(plain.Sink()));
  ASSERT_TRUE(document.WriteTo(more.Sink(), R"("Ending":{"ExitStatus":0})"));
  EXPECT_TRUE(plain.Joined().starts_with(R"({"JobRunId":"jr-1","State":"Running",)"));
  EXPECT_TRUE(plain.Joined().ends_with("}\n"));
  EXPECT_EQ(more.Joined(), plain.Joined().substr(0, plain.Joined().size() - 2) +
                               R"(,"Ending":{"ExitStatus":0}})" + "\n");

  Pieces none, written;
  EXPECT_TRUE(platform::JsonDocument().Empty());
  ASSERT_TRUE(platform::JsonDocument().WriteTo(none.Sink()));
  EXPECT_EQ(none.Joined(), "{}\n");
  ASSERT_TRUE(platform::JsonDocument::Written().WriteTo(written.Sink()));
  EXPECT_TRUE(written.got.empty());
}

}  // namespace
