#include "platform/strings.h"

#include <gtest/gtest.h>

namespace {

TEST(Strings, ParseInt) {
  struct Case {
    const char* text;
    std::int64_t value;
    bool ok;
  } cases[] = {
      {"42", 42, true},
      {"+7", 7, true},
      {"-3", -3, true},
      {"", 0, false},
      {"abc", 0, false},
      {"1.5", 0, false},
      {" 1", 0, false},
      {"-", 0, false},
      {"9223372036854775807", INT64_MAX, true},
      {"9223372036854775808", INT64_MAX, false},
      {"-9223372036854775808", INT64_MIN, true},
      {"-99999999999999999999", INT64_MIN, false},
  };
  for (const auto& c : cases) {
    auto r = platform::ParseInt(c.text);
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.ok, c.ok) << c.text;
  }
}

TEST(Strings, IntErrorNamesTheValueAndTheReason) {
  EXPECT_EQ(platform::IntError("abc"), R"(parsing "abc": invalid syntax)");
  EXPECT_EQ(platform::IntError(""), R"(parsing "": invalid syntax)");
  EXPECT_EQ(platform::IntError("99999999999999999999"),
            R"(parsing "99999999999999999999": value out of range)");
  EXPECT_EQ(platform::IntError("99999999999999999999x"),
            R"(parsing "99999999999999999999x": invalid syntax)");
  EXPECT_EQ(platform::IntError("a\"b\\\n"), R"(parsing "a\"b\\\x0a": invalid syntax)");
}

TEST(Strings, SplitKeepsEmptyPieces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(platform::Split("a,,b", ','), (V{"a", "", "b"}));
  EXPECT_EQ(platform::Split("a,", ','), (V{"a", ""}));
  EXPECT_EQ(platform::Split("", ','), (V{""}));
  EXPECT_EQ(platform::Split(" a , b", ','), (V{" a ", " b"}));
}

TEST(Strings, Mask) {
  EXPECT_EQ(platform::Mask("x"), "******");
  EXPECT_EQ(platform::Mask(""), "");
}

}  // namespace
