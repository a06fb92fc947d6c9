#include "platform/record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "datas/ray.h"
#include "platform/json.h"
#include "platform/mask_body.h"
#include "test_support.h"

namespace {

// Only Id is dropped when empty, so an untouched Inner still writes {"N":0}. That makes it visible
// that Sample keeps a nested record despite the omit flag on it.
struct Inner {
  std::string Id;
  std::int64_t N = 0;

  static constexpr auto Fields() {
    return platform::Table<Inner>(platform::Field("Id", &Inner::Id, platform::kOmitEmpty),
                                  platform::Field("N", &Inner::N));
  }
};

// In JSON its key joins Sample's own at the top level, while the Go text form keeps it in braces
// of its own, as {w}.
struct Base {
  std::string WorkspaceId;

  static constexpr auto Fields() {
    return platform::Table<Base>(platform::Field("WorkspaceId", &Base::WorkspaceId));
  }
};

struct Sample : Base {
  std::string Name;
  std::string Secret;
  std::int64_t Count = 0;
  bool Flag = false;
  // Has no omit flag, so its states can be told apart in JSON: absent gives null, present but
  // empty gives [], and filled gives the elements.
  std::optional<std::vector<std::string>> Tags;
  std::optional<std::map<std::string, std::string>> Labels;
  Inner Nested;
  std::optional<std::vector<Inner>> Items;

  // The table's order is the order of output, and the embedded record comes first. The secret flag
  // shows in the Go text form, where the value prints as ******; ToJson writes it in clear.
  static constexpr auto Fields() {
    return platform::Table<Sample>(
        platform::Embed<Base>(), platform::Field("Name", &Sample::Name, platform::kOmitEmpty),
        platform::Field("Secret", &Sample::Secret, platform::kSecret | platform::kOmitEmpty),
        platform::Field("Count", &Sample::Count, platform::kOmitEmpty),
        platform::Field("Flag", &Sample::Flag, platform::kOmitEmpty),
        platform::Field("Tags", &Sample::Tags),
        platform::Field("Labels", &Sample::Labels, platform::kOmitEmpty),
        platform::Field("Nested", &Sample::Nested, platform::kOmitEmpty),
        platform::Field("Items", &Sample::Items, platform::kOmitEmpty));
  }
};

using test_support::Twins;

// No field is empty, so none is omitted. The labels are given out of order to show the ascending
// keys, and the second item is all defaults, which writes as {"N":0} and prints as { 0}.
Sample FullSample() {
  Sample s;
  s.WorkspaceId = "w";
  s.Name = "n";
  s.Secret = "s3cr3t";
  s.Count = -7;
  s.Flag = true;
  s.Tags = std::vector<std::string>{"a", "b"};
  s.Labels = std::map<std::string, std::string>{{"z", "1"}, {"a", "2"}};
  s.Nested = {"i", 3};
  s.Items = std::vector<Inner>{{"x", 1}, {"", 0}};
  return s;
}

TEST(RecordJsonQuote, EscapesAsTheServiceExpects) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain text", R"("plain text")"},
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"\n\r\t\\", R"("\n\r\t\\")"},
      {std::string("\x01\x08\x0c\x1f\x7f", 5), "\"\\u0001\\u0008\\u000c\\u001f\x7f\""},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\u2028|\u2029", R"("\u2028|\u2029")"},
      {"中文\uFFFD", "\"中文\uFFFD\""},  // valid multi-byte text, U+FFFD itself included
      {"a\xff"
       "b",
       R"("a\ufffdb")"},                                      // a byte that never starts a sequence
      {"\xE4\xB8", R"("\ufffd\ufffd")"},                      // a character cut short at the end
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},            // an encoded surrogate
      {"\xC0\xAF", R"("\ufffd\ufffd")"},                      // an overlong form
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // beyond U+10FFFF
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},           // a four-byte character
  };
  for (const auto& c : cases) EXPECT_EQ(platform::JsonQuote(c.in), c.want) << c.in;
}

TEST(RecordToJson, WritesFieldsByTheTable) {
  struct Case {
    const char* name;
    std::function<Sample()> make;
    std::string want;
  };
  const Case cases[] = {
      {"empty: omitted fields gone, absent list null, nested record kept", [] { return Sample{}; },
       R"({"WorkspaceId":"","Tags":null,"Nested":{"N":0}})"},
      {"full, map keys ascending, secret written in clear", FullSample,
       R"({"WorkspaceId":"w","Name":"n","Secret":"s3cr3t","Count":-7,"Flag":true,"Tags":["a","b"],)"
       R"("Labels":{"a":"2","z":"1"},"Nested":{"Id":"i","N":3},"Items":[{"Id":"x","N":1},{"N":0}]})"},
      {"present but empty list and omitted empty map",
       [] {
         Sample s;
         // A present but empty container differs from an absent one only for Tags here: it writes
         // [], while the other two carry the omit flag and vanish.
         s.Tags.emplace();
         s.Labels.emplace();
         s.Items.emplace();
         return s;
       },
       R"({"WorkspaceId":"","Tags":[],"Nested":{"N":0}})"},
      {"escapes inside keys' values",
       [] {
         Sample s;
         s.WorkspaceId = "<\xff>";
         s.Tags = std::vector<std::string>{"&"};
         s.Labels = std::map<std::string, std::string>{{"<k>", "\u2029"}};
         return s;
       },
       R"({"WorkspaceId":"\u003c\ufffd\u003e","Tags":["\u0026"],"Labels":{"\u003ck\u003e":"\u2029"},)"
       R"("Nested":{"N":0}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ToJson(c.make()), c.want) << c.name;
}

TEST(RecordFromJson, ReadsKeysTypesAndNulls) {
  struct Case {
    const char* body;
    std::string want;  // the decoded record written back as JSON
  };
  // A null element is not dropped but becomes a default one, so ["a",null] reads as a and an empty
  // string. A repeated key overwrites a scalar but merges into a map: Labels ends up with both a
  // and b. In the last case reading already replaces the bad byte with U+FFFD, so it is written as
  // that character, not as an escape.
  const Case cases[] = {
      {R"({"workspaceid":"w","NAME":"n","count":5,"flag":true,"unknown":{"deep":[1,2]}})",
       R"({"WorkspaceId":"w","Name":"n","Count":5,"Flag":true,"Tags":null,"Nested":{"N":0}})"},
      {R"({"Name":"first","name":"second"})",
       R"({"WorkspaceId":"","Name":"second","Tags":null,"Nested":{"N":0}})"},
      {R"({"Tags":["a",null],"Labels":{"k":"v","n":null},"Items":[{"id":"x","n":2},null]})",
       R"({"WorkspaceId":"","Tags":["a",""],"Labels":{"k":"v","n":""},"Nested":{"N":0},)"
       R"("Items":[{"Id":"x","N":2},{"N":0}]})"},
      {R"({"Labels":{"a":"1"},"labels":{"b":"2"}})",
       R"({"WorkspaceId":"","Tags":null,"Labels":{"a":"1","b":"2"},"Nested":{"N":0}})"},
      {R"({"Count":-9223372036854775808,"Nested":{"N":9223372036854775807},"Tags":[]})",
       R"({"WorkspaceId":"","Count":-9223372036854775808,"Tags":[],)"
       R"("Nested":{"N":9223372036854775807}})"},
      {" \r\n\t{\"Name\":\"a\xff\"} \n",
       "{\"WorkspaceId\":\"\",\"Name\":\"a\uFFFD\",\"Tags\":null,\"Nested\":{\"N\":0}}"},
  };
  for (const auto& c : cases) {
    // A new record per case: decoding leaves unnamed fields alone, so values would leak from one
    // case into the next.
    Sample s;
    auto status = platform::FromJson(c.body, s);
    ASSERT_TRUE(status) << c.body << ": " << status.error().Message();
    EXPECT_EQ(platform::ToJson(s), c.want) << c.body;
  }
}

TEST(RecordFromJson, NullLeavesScalarsAndRecordsButClearsLists) {
  // Starts full, so that a field left alone can be told from one reset. Secret is not in the body
  // and stays as well; Labels and Items are gone from the text because they are absent and carry
  // the omit flag.
  Sample s = FullSample();
  ASSERT_TRUE(platform::FromJson(
      R"({"WorkspaceId":null,"Name":null,"Count":null,"Flag":null,"Nested":null,)"
      R"("Tags":null,"Labels":null,"Items":null})",
      s));
  EXPECT_EQ(platform::ToJson(s),
            R"({"WorkspaceId":"w","Name":"n","Secret":"s3cr3t","Count":-7,"Flag":true,"Tags":null,)"
            R"("Nested":{"Id":"i","N":3}})");
}

TEST(RecordFromJson, ExactKeyWinsOverCaseFold) {
  Twins t;
  // The key "mode" matches Lower exactly. "MODE" matches no key exactly and falls back to Upper,
  // so neither value may overwrite the other.
  ASSERT_TRUE(platform::FromJson(R"({"mode":"low","MODE":"up"})", t));
  EXPECT_EQ(t.Lower, "low");
  EXPECT_EQ(t.Upper, "up");
}

TEST(RecordFromJson, FailsOnWrongTypesAndNonDocuments) {
  struct Case {
    std::string body;
    std::string error;  // empty: only failure is checked (the parser's own wording)
  };
  // The path in a message joins record levels with dots and leaves out list positions: the second
  // item's bad N is Items.N. When an element is wrong the type named is the element's, and when
  // the list itself is wrong it is []string. Whitespace around a value is accepted, but a byte
  // order mark is not.
  const Case cases[] = {
      {R"({"Count":"5"})", "json: cannot unmarshal string into field Count of type int64"},
      {R"({"Count":1.5})", "json: cannot unmarshal number 1.5 into field Count of type int64"},
      {R"({"Count":1e2})", "json: cannot unmarshal number 100.0 into field Count of type int64"},
      {R"({"Count":9223372036854775808})",
       "json: cannot unmarshal number 9223372036854775808 into field Count of type int64"},
      {R"({"Count":true})", "json: cannot unmarshal bool into field Count of type int64"},
      {R"({"Name":{}})", "json: cannot unmarshal object into field Name of type string"},
      {R"({"Name":5})", "json: cannot unmarshal number 5 into field Name of type string"},
      {R"({"Flag":"true"})", "json: cannot unmarshal string into field Flag of type bool"},
      {R"({"Tags":[1]})", "json: cannot unmarshal number 1 into field Tags of type string"},
      {R"({"Tags":"a"})", "json: cannot unmarshal string into field Tags of type []string"},
      {R"({"Labels":{"a":1}})", "json: cannot unmarshal number 1 into field Labels of type string"},
      {R"({"Nested":{"N":"x"}})",
       "json: cannot unmarshal string into field Nested.N of type int64"},
      {R"({"Nested":[]})", "json: cannot unmarshal array into field Nested of type record"},
      {R"({"Items":[{"N":1},{"N":[]}]})",
       "json: cannot unmarshal array into field Items.N of type int64"},
      {"null", "empty response body: null"},
      {"[]", "json: cannot unmarshal array into a record"},
      {R"("text")", "json: cannot unmarshal string into a record"},
      {"42", "json: cannot unmarshal number 42 into a record"},
      {"\xEF\xBB\xBF{}", "json: invalid byte order mark before the value"},
      {"", ""},
      {"   ", ""},
      {"<html><body>502 Bad Gateway</body></html>", ""},
      {R"({"Name":"a"} trailing)", ""},
      {"{}{}", ""},
      {R"({"Name":"a")", ""},
      {R"({"Name":"a",})", ""},
  };
  for (const auto& c : cases) {
    Sample s;
    auto status = platform::FromJson(c.body, s);
    ASSERT_FALSE(status) << c.body;
    // Just the "json: " prefix is required here, which still tells a syntax failure from the
    // "empty response body" one.
    if (c.error.empty()) {
      EXPECT_TRUE(status.error().Message().starts_with("json: ")) << status.error().Message();
    } else {
      EXPECT_EQ(status.error().Message(), c.error) << c.body;
    }
  }
}

TEST(RecordGoText, PrintsValuesLikeGo) {
  Sample empty;
  empty.Nested.Id = "";
  struct Case {
    std::string got;
    std::string want;
  };
  // The text form ignores the omit flags and prints fields by position. In the empty sample Name
  // and Secret are both empty, which leaves three spaces between {} and 0: an empty secret prints
  // nothing, not stars. An absent list prints as [] and an absent map as map[].
  const Case cases[] = {
      {platform::GoText(FullSample()),
       "{{w} n ****** -7 true [a b] map[a:2 z:1] {i 3} [{x 1} { 0}]}"},
      {platform::GoTextRef(empty), "&{{}   0 false [] map[] { 0} []}"},
      {platform::GoText(std::vector<std::string>{"--token", "******", "x y"}),
       "[--token ****** x y]"},
      {platform::GoText(std::vector<std::string>{}), "[]"},
      {platform::GoText(std::map<std::string, std::string>{{"b", ""}, {"a", "1"}}), "map[a:1 b:]"},
      {platform::GoText(std::int64_t{-42}), "-42"},
      {platform::GoText(std::string("as is <&>")), "as is <&>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// A shared block stands in place in every form: JSON keys at the record's top level, and in
// the Go text form without braces of its own, as if the record spelled its fields out.
TEST(RecordGoText, FlatBlockStandsInPlace) {
  datas::GetRayJobRunRspData run;
  run.JobRunId = "r1";
  run.State = "Running";
  run.RunningTime = 5;
  run.Log = "l";
  run.GpuResourceUsage = 2;
  EXPECT_EQ(platform::GoText(run), "{r1   Running     5  l  { 0  0  0 0    []    false} 0 2}");
  // The first 69 bytes end inside the next key, enough to show that these fields sit at the top
  // level without a wrapping object.
  EXPECT_EQ(platform::ToJson(run).substr(0, 69),
            R"({"JobRunId":"r1","State":"Running","ErrorReason":"","EndTime":"","Run)");
  datas::GetRayJobRunRspData back;
  ASSERT_TRUE(platform::FromJson(platform::ToJson(run), back));
  EXPECT_EQ(platform::GoText(back), platform::GoText(run));
}

// Shown values go through the caller's cut, strings inside lists and maps too.
TEST(RecordGoText, ShowsEachStringAsTheCallerCutsIt) {
  datas::SparkSubmitData data;
  data.Name = std::string(100, 'n');
  data.Conf = std::vector<std::string>{"abc"};
  data.Params = std::map<std::string, std::string>{{"k", "vvvv"}};
  // Marks even an empty string, which then shows as a lone ~, so the output tells which values
  // passed through. The unary plus below turns the lambda, which captures nothing, into a plain
  // function pointer.
  auto cut = [](std::string_view text) { return std::string(text.substr(0, 2)) + "~"; };
  std::string shown = platform::GoText(data, +cut);
  // Numbers are not cut, and neither are map keys: k stays k while vvvv becomes vv~. The 100 n's
  // shrink to nn~, and "abc" to ab~.
  EXPECT_TRUE(shown.starts_with("{nn~ 0 ~ 0 ~ 0 ~ ~ [] [ab~]")) << shown;
  EXPECT_NE(shown.find("map[k:vv~]"), std::string::npos) << shown;
  EXPECT_EQ(platform::GoText(data).find('~'), std::string::npos);
}

TEST(MaskBodySecrets, MasksSecretStringValuesOnly) {
  struct Case {
    std::string body;
    std::string want;
  };
  const Case cases[] = {
      {R"({"Token":"abc","Name":"n"})", R"({"Token":"******","Name":"n"})"},
      {R"({"accesskeysecret" :	"s","SPARKPASSWORD":"p"})",
       R"({"accesskeysecret" :	"******","SPARKPASSWORD":"******"})"},
      {R"({"Data":{"JuiceFsToken":"t","Zo7AccessKeySecret":"k"}})",
       R"({"Data":{"JuiceFsToken":"******","Zo7AccessKeySecret":"******"}})"},
      {R"({"SparkPassword":"","Token": ""})", R"({"SparkPassword":"","Token": ""})"},
      {R"({"Token":"a\"b\\","X":"y"})", R"({"Token":"******","X":"y"})"},
      {R"({"Code":0,"Data":{"Token":"abc)", R"({"Code":0,"Data":{"Token":"******)"},
      {R"({"Token":"ab\)", R"({"Token":"******)"},
      {R"({"Token":null,"SparkPassword":12,"Token":)",
       R"({"Token":null,"SparkPassword":12,"Token":)"},
      {R"({"MyToken":"x","TokenId":"y","Token":"z"})",
       R"({"MyToken":"x","TokenId":"y","Token":"******"})"},
      {R"({"Message":"Token"})", R"({"Message":"Token"})"},
      {"<html>Token: abc \xff</html>", "<html>Token: abc \xff</html>"},
      {"{\"Token\":\"\xff\xfe\",\"Name\":\"\xfd\"}", "{\"Token\":\"******\",\"Name\":\"\xfd\"}"},
      {R"({"Token")", R"({"Token")"},
      {"", ""},
      {R"({"Params":{"--token":"tk","--zo7-secret-key":"zk","--name":"n"}})",
       R"({"Params":{"--token":"******","--zo7-secret-key":"******","--name":"n"}})"},
      // JSON inside a string value, one and two levels deep, its own escapes kept apart.
      {R"({"Message":"{\"AccessKeySecret\":\"abc\",\"n\":1}"})",
       R"({"Message":"{\"AccessKeySecret\":\"******\",\"n\":1}"})"},
      {R"({"M":"{\"Token\": \"a\\\"b\\\\\",\"x\":\"y\"}"})",
       R"({"M":"{\"Token\": \"******\",\"x\":\"y\"}"})"},
      {R"({"M":"{\"A\":\"{\\\"Token\\\":\\\"deep\\\"}\"}"})",
       R"({"M":"{\"A\":\"{\\\"Token\\\":\\\"******\\\"}\"}"})"},
      {R"({"M":"\"Token\":\"cut)", R"({"M":"\"Token\":\"******)"},
      {R"({"M":"a\\","Token":"z"})", R"({"M":"a\\","Token":"******"})"},
      // A nested value cut short ends with the string around it; what follows is kept.
      {R"({"M":"\"Token\":\"x","N":"n","Token":"t"})",
       R"({"M":"\"Token\":\"******","N":"n","Token":"******"})"},
      {"{\"M\":\"{\\\"Token\\\":\\n\\\"x\\\"}\"}", "{\"M\":\"{\\\"Token\\\":\\n\\\"******\\\"}\"}"},
      // A URL's password, wherever a URL stands; the user stays.
      {R"({"MainResource":"s3://AK:S/EC@bucket/x.jar","M":"at https://u:p@h:1/ and ftp://h/a"})",
       R"({"MainResource":"s3://AK:******@bucket/x.jar","M":"at https://u:******@h:1/ and ftp://h/a"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::MaskBodySecrets(c.body), c.want) << c.body;
}

TEST(MaskBodySecrets, UrlPasswordsOnly) {
  const std::pair<std::string, std::string> kCases[] = {
      {"s3://AK:SECRET@bucket/x.jar", "s3://AK:******@bucket/x.jar"},
      {"http://user:@h/", "http://user:@h/"},
      {"http://user@h/", "http://user@h/"},
      {"http://proxy:3128/a@b", "http://proxy:3128/a@b"},
      {"http://h/p?q=a:b@c", "http://h/p?q=a:b@c"},
      {"a,s3://k:1@b/x,s3://k:2@c/y", "a,s3://k:******@b/x,s3://k:******@c/y"},
      {"://:x@", "://:******@"},
      {"s3://AK:SEC", "s3://AK:SEC"},
      // "&" may be in a password, as it is or as JSON writes it; a character JSON escapes
      // otherwise ends the URL in both forms alike.
      {"https://u:pa&ss@h/", "https://u:******@h/"},
      {R"(https://u:pa\u0026ss@h/)", "https://u:******@h/"},
      {"https://u:p\x01w@h/", "https://u:p\x01w@h/"},
      {R"(https://u:p\u0001w@h/)", R"(https://u:p\u0001w@h/)"},
  };
  for (const auto& [text, want] : kCases) EXPECT_EQ(platform::MaskUrlPasswords(text), want);
}

}  // namespace
