/*
 * Pins the exact text of escaped query components and of whole queries built from them.
 */
#include "platform/query_escape.h"

#include <gtest/gtest.h>

namespace {

TEST(QueryEscape, EscapesAsAQueryComponent) {
  struct Case {
    std::string_view in, out;
  };
  // A space turns into '+', so a literal '+' has to become %2B or the two would read back alike.
  // Text beyond ASCII is escaped byte by byte.
  const Case cases[] = {
      {"", ""},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"1.0 beta", "1.0+beta"},
      {"a+b", "a%2Bb"},
      {"a&b=c/d?e%f", "a%26b%3Dc%2Fd%3Fe%25f"},
      {"中", "%E4%B8%AD"},
      {std::string_view("\0\n\x7f", 3), "%00%0A%7F"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::QueryEscape(c.in), c.out) << c.in;
}

TEST(QueryEscape, BuildQuerySortsKeysByByteAndKeepsEmptyValues) {
  // The keys come in descending order, so the expected text needs a real sort. Uppercase bytes
  // precede lowercase ones, which puts "Version" before "from".
  EXPECT_EQ(platform::BuildQuery({{"workspace_id", "w 1"},
                                  {"size", "10000"},
                                  {"pod", "jr-1-driver"},
                                  {"page", "0"},
                                  {"from", "0"},
                                  {"Version", "2024-08-14"},
                                  {"Region", ""},
                                  {"Action", "GetSparkLog"}}),
            "Action=GetSparkLog&Region=&Version=2024-08-14&from=0&page=0&pod=jr-1-driver&"
            "size=10000&workspace_id=w+1");
  EXPECT_EQ(platform::BuildQuery({{"version", "1+2"}, {"Version", "v"}}),
            "Version=v&version=1%2B2");
  EXPECT_EQ(platform::BuildQuery({}), "");
}

}  // namespace
