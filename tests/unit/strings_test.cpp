#include "platform/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(Strings, ParseInt) {
  struct Case {
    const char* text;
    // Checked on failure too: malformed text gives 0, while a number out of range gives the nearer
    // limit with `ok` false, as 9223372036854775808 does.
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
  // Syntax is judged before range, so the trailing x decides although the digits alone would
  // overflow.
  EXPECT_EQ(platform::IntError("99999999999999999999x"),
            R"(parsing "99999999999999999999x": invalid syntax)");
  EXPECT_EQ(platform::IntError("a\"b\\\n"), R"(parsing "a\"b\\\x0a": invalid syntax)");
}

TEST(Strings, SplitKeepsEmptyPieces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(platform::Split("a,,b", ','), (V{"a", "", "b"}));
  EXPECT_EQ(platform::Split("a,", ','), (V{"a", ""}));
  // Empty text is one empty piece, not an empty list.
  EXPECT_EQ(platform::Split("", ','), (V{""}));
  EXPECT_EQ(platform::Split(" a , b", ','), (V{" a ", " b"}));
}

TEST(Strings, Mask) {
  EXPECT_EQ(platform::Mask("x"), "******");
  EXPECT_EQ(platform::Mask(""), "");
}

// Every length a cell may have, around each width the copies switch at: the bytes asked for
// and nothing beside them.
TEST(CopyShort, CopiesAndFillsExactlyTheBytesAskedFor) {
  std::string from(40, '\0');
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<char>('a' + i % 26);
  for (std::size_t n = 0; n <= 33; ++n) {
    std::string copied(n + 2, '#');
    platform::CopyShort(copied.data() + 1, from.data(), n);
    EXPECT_EQ(copied, "#" + from.substr(0, n) + "#") << n;
    std::string filled(n + 2, '#');
    platform::FillShort(filled.data() + 1, ' ', n);
    EXPECT_EQ(filled, "#" + std::string(n, ' ') + "#") << n;
    std::string assigned = "a longer text than most cells hold";
    platform::AssignText(assigned, std::string_view(from).substr(0, n));
    EXPECT_EQ(assigned, from.substr(0, n)) << n;
  }
}

}  // namespace
