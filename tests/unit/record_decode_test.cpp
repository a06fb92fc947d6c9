// Reading answers: what a lenient reader must accept, what it must refuse, and that no nesting
// depth can take it down.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "datas/common.h"
#include "datas/spark.h"
#include "platform/record.h"
#include "test_support.h"

namespace {

using test_support::Twins;

using Decode = std::string (*)(std::string_view body);

// The decoded record written back as JSON, or "error: " and the decoder's message.
template <class R>
std::string decodeAs(std::string_view body) {
  // Fields the body does not name keep their initial values, and those show up in the written
  // text.
  R record;
  if (auto status = platform::FromJson(body, record); !status) {
    return "error: " + status.error().Message();
  }
  return platform::ToJson(record);
}

// The four instantiations share one signature, so a single table can mix cases for different
// record types.
constexpr Decode kAnswer = decodeAs<datas::HttpResponse>;
constexpr Decode kSubmit = decodeAs<datas::SparkSubmitData>;
constexpr Decode kRow = decodeAs<datas::ListJobRunResponseBodyJobRun>;
constexpr Decode kTwins = decodeAs<Twins>;

// A body cut short is reported as such even if a wrong type came first, so the reader has to check
// the syntax to the end before it may report a type error. The case with "Code":"0" and a missing
// Message value shows it.
TEST(RecordDecode, AnswersAndWhatTheyDecodeTo) {
  struct Case {
    const char* name;
    Decode decode;
    std::string body;
    std::string want;
  };
  const Case cases[] = {
      // Strings: what a strict reader refuses reads as U+FFFD.
      {"lone high surrogate", kAnswer, R"({"Message":"cut \ud800"})",
       "{\"Code\":0,\"Message\":\"cut \uFFFD\",\"RequestId\":\"\",\"Data\":{}}"},
      {"lone low surrogate, reversed pair, high before a plain escape", kAnswer,
       R"({"Message":"\udc00|\udc00\ud800|\ud800\u0041"})",
       "{\"Code\":0,\"Message\":\"\uFFFD|\uFFFD\uFFFD|\uFFFDA\",\"RequestId\":\"\",\"Data\":{}}"},
      {"a pair and the other escapes", kAnswer, R"({"Message":"\ud83d\ude00\u00e9\/\b\f"})",
       "{\"Code\":0,\"Message\":\"\U0001F600\u00e9/\\u0008\\u000c\",\"RequestId\":\"\","
       "\"Data\":{}}"},
      {"invalid UTF-8 in a value and in a key", kAnswer,
       "{\"Message\":\"a\xff"
       "b\xe4\xb8\",\"RequestId\xff\":\"x\"}",
       "{\"Code\":0,\"Message\":\"a\uFFFDb\uFFFD\uFFFD\",\"RequestId\":\"\",\"Data\":{}}"},
      {"an escaped key", kAnswer, R"({"Request\u0049d":"r"})",
       R"({"Code":0,"Message":"","RequestId":"r","Data":{}})"},
      // Numbers under keys that fill no field, however large or small.
      {"numbers beyond a double under unread keys", kAnswer,
       R"({"Big":1e400,"Tiny":-1e-400,"Long":123456789012345678901234567890.5E+99999,)"
       R"("Deep":{"x":[1e999,{"y":-0.0e-999}]},"Code":3})",
       R"({"Code":3,"Message":"","RequestId":"","Data":{}})"},
      // Integer fields take integers in the 64-bit range and nothing else.
      {"int64 limits", kSubmit,
       R"({"SparkDriverCores":9223372036854775807,"SparkExecutorCores":-9223372036854775808,)"
       R"("SparkNumExecutors":-0})",
       R"({"Name":"","SparkDriverCores":9223372036854775807,"SparkDriverMemory":"",)"
       R"("SparkExecutorCores":-9223372036854775808,"SparkExecutorMemory":"",)"
       R"("SparkNumExecutors":0,"Class":"","AppResource":"","ExtraArgs":null,"Conf":null,)"
       R"("Jars":null,"Files":null,"PyFiles":null,"Archives":null,"Packages":null,)"
       R"("CacheFile":null,"Image":"","ProxyUser":"","Params":null,"HighPriority":false})"},
      {"fraction", kAnswer, R"({"Code":1.0})",
       "error: json: cannot unmarshal number 1.0 into field Code of type int64"},
      {"exponent", kAnswer, R"({"Code":2E1})",
       "error: json: cannot unmarshal number 20.0 into field Code of type int64"},
      {"above the range", kAnswer, R"({"Code":9223372036854775808})",
       "error: json: cannot unmarshal number 9223372036854775808 into field Code of type int64"},
      {"below the range", kAnswer, R"({"Code":-9223372036854775809})",
       "error: json: cannot unmarshal number -9223372036854775809 into field Code of type int64"},
      {"beyond a double", kAnswer, R"({"Code":1e400})",
       "error: json: cannot unmarshal number 1e400 into field Code of type int64"},
      // Keys: exactly first, then without regard to case; the later of two members wins.
      {"case-folded key", kRow, R"({"JOBRUNID":"x","usageresource":2})",
       R"({"jobRunId":"x","StartTime":"","EndTime":"","UsageResource":2})"},
      {"exact key before a case-folded one", kTwins, R"({"mode":"low","MODE":"up"})",
       R"({"Mode":"up","mode":"low"})"},
      {"later duplicate wins, in either spelling", kTwins,
       R"({"Mode":"a","MODE":"b","mode":"c","mode":"d"})", R"({"Mode":"b","mode":"d"})"},
      // Null leaves scalars as they are and makes lists and maps absent.
      {"null after a value", kSubmit,
       R"({"Name":"n","Name":null,"SparkDriverCores":2,"SparkDriverCores":null,)"
       R"("HighPriority":true,"HighPriority":null,"Jars":["a"],"Jars":null,)"
       R"("Params":{"k":"v"},"Params":null,"Conf":[]})",
       R"({"Name":"n","SparkDriverCores":2,"SparkDriverMemory":"","SparkExecutorCores":0,)"
       R"("SparkExecutorMemory":"","SparkNumExecutors":0,"Class":"","AppResource":"",)"
       R"("ExtraArgs":null,"Conf":[],"Jars":null,"Files":null,"PyFiles":null,"Archives":null,)"
       R"("Packages":null,"CacheFile":null,"Image":"","ProxyUser":"","Params":null,)"
       R"("HighPriority":true})"},
      // Whatever is not one complete JSON value fails, and that comes before a type error.
      {"text after the value", kAnswer, R"({"Code":0} x)",
       "error: json: invalid character 'x' after top-level value"},
      {"a second value", kAnswer, R"({"Code":0}{"Code":1})",
       "error: json: invalid character '{' after top-level value"},
      {"cut short after a type error", kAnswer, R"({"Code":"0","Message":)",
       "error: json: unexpected end of JSON input"},
      {"broken unread value", kAnswer, R"({"Extra":[1,],"Code":0})",
       "error: json: invalid character ']' looking for beginning of value"},
      {"bad escape in an unread value", kAnswer, R"({"Extra":"\x"})",
       "error: json: invalid character 'x' in string escape code"},
      {"leading zero", kAnswer, R"({"Extra":01})",
       "error: json: invalid character '1' after object key:value pair"},
      {"raw control character in a string", kAnswer, "{\"Message\":\"a\nb\"}",
       "error: json: invalid character '\\n' in string literal"},
      {"the first type error is the one reported", kAnswer, R"({"Code":"a","Message":1})",
       "error: json: cannot unmarshal string into field Code of type int64"},
      {"wrong type inside a list", kSubmit, R"({"Jars":["a",2]})",
       "error: json: cannot unmarshal number 2 into field Jars of type string"},
      {"literal null", kAnswer, " null ", "error: empty response body: null"},
      {"empty body", kAnswer, "", "error: json: unexpected end of JSON input"},
      {"an HTML page", kAnswer, "<html>502</html>",
       "error: json: invalid character '<' looking for beginning of value"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.decode(c.body), c.want) << c.name;
}

// Strings are searched several bytes at a time while they are plain: whatever stops the
// search (the closing quote, an escape, a control character, UTF-8 or a byte that is not) is
// found at every offset, in a string that is read and in one that is passed over.
TEST(RecordDecode, FindsWhatEndsAPlainRunAtAnyOffset) {
  struct Stop {
    const char* name;
    std::string raw;      // as the answer spells it
    std::string written;  // as the decoded record writes it; empty: the answer is refused
  };
  const Stop stops[] = {
      {"nothing", "", ""},
      {"escape", "\\n", "\\n"},
      {"two-byte UTF-8", "\xC3\xA9", "\xC3\xA9"},
      {"byte that is not UTF-8", "\xFF", "\uFFFD"},
      {"lone continuation byte", "\x85", "\uFFFD"},
      {"control character", "\n", ""},
  };
  // The doubled backslash is meant: the message spells the newline as a backslash and an n rather
  // than holding the raw character.
  const std::string refused = "error: json: invalid character '\\n' in string literal";
  for (const Stop& stop : stops) {
    // Lengths 0 to 17 put the stop at each position of a 16-byte step and at the first two of the
    // next, so a slip at a block boundary shows whether the search steps by 4, 8 or 16 bytes.
    for (std::size_t at = 0; at <= 17; ++at) {
      const std::string before(at, 'a');
      // The tail's length cycles through 0 to 4: at 0, 5, 10 and 15 the closing quote follows the
      // stop directly, and at 7 two plain bytes come between.
      const std::string after(at % 5, 'b');
      const std::string text = before + stop.raw + after;
      // An empty written text means refusal only when there is a raw stop: the "nothing" entry has
      // neither and must decode.
      const bool refuses = stop.written.empty() && !stop.raw.empty();
      // Read into a field, the run before the stop, the stop's written form and the tail must all
      // survive. The escape at 2, for example, is written back as aa\nbb.
      EXPECT_EQ(kAnswer(R"({"Message":")" + text + R"("})"),
                refuses ? refused
                        : R"({"Code":0,"Message":")" + before + stop.written + after +
                              R"(","RequestId":"","Data":{}})")
          << stop.name << " at " << at;
      // Here no text is kept, yet a control character is still refused. Code comes after the
      // string, so reading 1 there proves that the skip ended at the right quote.
      EXPECT_EQ(kAnswer(R"({"Extra":")" + text + R"(","Code":1})"),
                refuses ? refused : R"({"Code":1,"Message":"","RequestId":"","Data":{}})")
          << stop.name << " at " << at << ", passed over";
    }
  }
}

// Puts all the openings before all the closings, so depth 2 with brackets gives [[]]. Nothing goes
// in the middle; the caller adds an innermost value where the syntax needs one.
std::string nested(std::size_t depth, std::string_view open, std::string_view close) {
  std::string text;
  text.reserve(depth * (open.size() + close.size()));
  for (std::size_t i = 0; i < depth; ++i) text += open;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(RecordDecode, DeepNestingNeitherCrashesNorHangs) {
  // Deep enough that a reader using one stack frame per level could run out of stack.
  constexpr std::size_t kDepth = 100'000;
  const std::string arrays = nested(kDepth, "[", "]");
  // An object member needs a value, and {"a": is 5 bytes long, so offset kDepth * 5 is the point
  // right after the last opening, where the 0 goes.
  const std::string objects = nested(kDepth, R"({"a":)", "}").insert(kDepth * 5, "0");
  struct Case {
    const char* name;
    std::string body;
    std::string want;
  };
  // The first two cases expect the value to be skipped and the Code after it to be read. In the
  // last, substr keeps just the kDepth opening brackets, so the input ends at full depth.
  const Case cases[] = {
      {"arrays under an unread key", R"({"Extra":)" + arrays + R"(,"Code":1})",
       R"({"Code":1,"Message":"","RequestId":"","Data":{}})"},
      {"objects under an unread key", R"({"Extra":)" + objects + R"(,"Code":1})",
       R"({"Code":1,"Message":"","RequestId":"","Data":{}})"},
      {"arrays in place of a record", R"({"Data":)" + arrays + "}",
       "error: json: cannot unmarshal array into field Data of type record"},
      {"arrays as the whole answer", arrays, "error: json: cannot unmarshal array into a record"},
      {"never closed", R"({"Extra":)" + arrays.substr(0, kDepth),
       "error: json: unexpected end of JSON input"},
  };
  for (const auto& c : cases) EXPECT_EQ(kAnswer(c.body), c.want) << c.name;
}

}  // namespace
