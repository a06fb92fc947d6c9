#include "utils/util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "utils/settings.h"

namespace {

// Four spellings of one document: a table header, dotted keys, an inline table, and keys in
// another letter case among unknown keys and tables. They must decode alike, so neither the TOML
// form nor an extra key may change the result.
TEST(UtilDecode, TomlForms) {
  const char* forms[] = {
      "[Properties]\nAccessKeyId = \"ak\"\nRegion = \"r1\"\nEngineType = \"flink\"\n",
      "Properties.AccessKeyId = \"ak\"\nProperties.Region = \"r1\"\nProperties.EngineType = "
      "\"flink\"\n",
      "Properties = { AccessKeyId = \"ak\", Region = \"r1\", EngineType = \"flink\" }\n",
      "[properties]\naccesskeyid = \"ak\"\nREGION = \"r1\"\nenginetype = \"flink\"\nother = 1\n"
      "[Other]\nx = 2\n",
  };
  for (const char* text : forms) {
    auto c = utils::DecodeConnection(text);
    ASSERT_TRUE(c.has_value()) << text << c.error().Message();
    EXPECT_EQ(c->AccessKeyId, "ak");
    EXPECT_EQ(c->Region, "r1");
    EXPECT_EQ(c->Engine, "flink");
    // A key the text leaves out decodes to the empty string and is no error; no form above sets
    // the secret.
    EXPECT_EQ(c->AccessKeySecret, "");
  }
}

// The fold match "region" comes first in the text, yet the exact "Region" must replace it. The
// field Engine is filled from the key EngineType alone, so the key Engine is ignored like an
// unknown one and the field stays empty.
TEST(UtilDecode, ExactKeyWinsAndEngineKeyIsEngineType) {
  auto c = utils::DecodeConnection(
      "[Properties]\nregion = \"low\"\nRegion = \"exact\"\nEngine = \"ray\"\n");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->Region, "exact");
  EXPECT_EQ(c->Engine, "");
}

TEST(UtilDecode, Errors) {
  // The doubled backslashes leave the escapes to the TOML reader: the control characters, a NUL
  // among them, exist only after decoding, so the check must look at decoded values. This also
  // keeps the NUL from cutting the C string short.
  struct Case {
    const char* text;
    const char* fragment;
  } cases[] = {
      {"[Properties]\nAccessKeyId=abc\n", "line 2"},
      {"[Properties]\nRegion = 5\n", "Region must be a string, not a integer (line 2, column"},
      {"[Properties]\nRegion = \"a\"\nRegion = \"b\"\n", "line 3"},
      {"", "no [Properties] table"},
      {"Properties = 3\n", "Properties must be a table"},
      {"\x01\x02\xff", "line 1"},
      {"[Properties]\nRegion = \"r1\\r\\nX-Injected: yes\"\n",
       "Region holds a control character, which a request header cannot carry"},
      {"[Properties]\nAccessKeyId = \"a\\u0000k\"\n", "AccessKeyId holds a control character"},
      {"[Properties]\nEndpoint = \"http://e/\\u007f\"\n", "Endpoint holds a control character"},
  };
  for (const auto& c : cases) {
    auto result = utils::DecodeConnection(c.text);
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_NE(result.error().Message().find(c.fragment), std::string::npos)
        << result.error().Message();
  }
}

// The reader nests a table per dotted part; such keys are refused before it sees them.
TEST(UtilDecode, DeepNestingIsRefusedBeforeParsing) {
  auto repeat = [](std::string_view part, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += part;
    return out;
  };
  // The limit counts the parts of header, key and value together. The fourth text adds at least
  // three levels per repeat, 30 * 3 = 90, through inline tables and arrays. In the last one
  // neither line passes 64 alone, but 41 header parts and 41 key parts make 82.
  const std::string deep[] = {
      "[Properties]\n" + repeat("a.", 140'000) + "b = 1\n",
      "[" + repeat("a.", 140'000) + "b]\n",
      "[Properties]\nx = { " + repeat("a.", 100) + "b = 1 }\n",
      "[Properties]\nx = [" + repeat("{ a.b.c = [", 30) + "]\n",
      "[" + repeat("a.", 40) + "b]\n" + repeat("c.", 40) + "d = 1\n",
  };
  for (const std::string& text : deep) {
    auto result = utils::DecodeConnection(text);
    // Some of these texts are over 280,000 bytes long, so a failure prints just the start.
    ASSERT_FALSE(result.has_value()) << text.substr(0, 80);
    EXPECT_NE(result.error().Message().find("nested deeper than 64 levels (line "),
              std::string::npos)
        << result.error().Message();
  }
  // Dots in strings, comments, numbers and times are no nesting.
  auto fine = utils::DecodeConnection(
      "# " + repeat("a.", 200) + "\n[Properties]\nRegion = \"" + repeat("r.", 200) +
      "\"\nAccessKeyId = '''" + repeat(".", 200) + "'''\nf = [" + repeat("1.5, ", 200) +
      "]\nt = 07:32:00.999\n[" + repeat("a.", 40) + "b]\n" + repeat("c.", 20) + "d = 1.5\n");
  // The last header and key make 41 + 21 = 62 parts, just inside the limit of 64, while the 200
  // dots in each string or comment would pass it if they were counted.
  ASSERT_TRUE(fine.has_value()) << fine.error().Message();
  EXPECT_EQ(fine->Region, repeat("r.", 200));
}

// Non-ASCII characters reach the reader as they are: it loads what is TOML, refuses the
// rest with its own message, and never meets a character it cannot test.
TEST(UtilDecode, NonAsciiCharactersAreTheReadersToJudge) {
  struct Case {
    std::string text;
    std::string fragment;  // of the refusal; empty: the file loads
  } cases[] = {
      {"[Properties]\nRegion = \"r1\"\xe3\x80\x82\n",
       "expected a comment or whitespace, saw '\xe3\x80\x82' (line 2, column 14)"},
      {"[Properties]\n\xc3\xa9 = \"x\"\n",
       "expected keys, tables, whitespace or comments, saw '\xc3\xa9' (line 2, column 1)"},
      {"[Properties]\nRegion = \"\"\"\\\n  \xc3\xa9\"\"\"\n", ""},
      {"[Properties]\nRegion = \"\"\"a\\\xef\xb9\x90\"\"\"\n",
       "unknown escape sequence '\\\xef\xb9\x90' (line 2, column 15)"},
      // U+FEFF is a blank to the reader, so a line-ending backslash trims it too.
      {"[Properties]\nRegion = \"\"\"\\\n\xef\xbb\xbf\xef\xad\xbf\"\"\"\n", ""},
      {"[Properties]\ns = \"\"\"\\\n\xc2\xa7\"\"\"\n", ""},
      {"y = 04$0\"t\".\"\xd1\x8e\"t\".\"", "could not determine value type (line 1, column 5)"},
      {"y = 1.\"\xc3\xa9\"\n", "expected decimal digit, saw '\"' (line 1, column 7)"},
      {"2m=0o7[\"I_\xd2\x82", "expected digit, saw '[' (line 1, column 7)"},
      {"y = [\n\n7[\"I_\xd2\x82\n", "expected digit, saw '[' (line 3, column 2)"},
      {"y = [1, # c\n7[\"I_\xd2\x82\n", "expected digit, saw '[' (line 2, column 2)"},
      {"[Properties]\nRegion = \"a\"\"\xc3\xa9\"\n",
       "expected a comment or whitespace, saw '\"' (line 2, column 13)"},
  };
  for (const Case& c : cases) {
    auto result = utils::DecodeConnection(c.text);
    if (c.fragment.empty()) {
      EXPECT_TRUE(result.has_value()) << c.text << result.error().Message();
      continue;
    }
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_NE(result.error().Message().find(c.fragment), std::string::npos)
        << result.error().Message();
  }
  auto trimmed = utils::DecodeConnection(cases[2].text);
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_EQ(trimmed->Region, "\xc3\xa9");
  auto past_blank = utils::DecodeConnection(cases[4].text);
  ASSERT_TRUE(past_blank.has_value());
  EXPECT_EQ(past_blank->Region, "\xef\xad\xbf");
  auto fine = utils::DecodeConnection(
      "\xef\xbb\xbf# \xe8\xbf\x9e\xe6\x8e\xa5\xe3\x80\x82\n[Properties]\n"
      "Region = \"r1\xe3\x80\x82\xc3\xa9\"\nx.\"\xc3\xa9\" = [\"\xc3\xa9\", { \"\xc3\xa9\" = "
      "'\xc3\xa9' }]\nz = [\n  1.5, # \xc3\xa9\n  \"\xc3\xa9\",\n]\n"
      "d = 1979-05-27 07:32:00 # \xc3\xa9\n"
      "WorkspaceId = \"\"\"\\\n  \xe4\xb8\xad "
      "\xc3\xa9\"\"\"\n");
  ASSERT_TRUE(fine.has_value()) << fine.error().Message();
  EXPECT_EQ(fine->Region, "r1\xe3\x80\x82\xc3\xa9");
  EXPECT_EQ(fine->WorkspaceId, "\xe4\xb8\xad \xc3\xa9");
}

// Where the reader takes for granted what a file may not hold (a debug build of it stops the
// program there), the file is refused before it reads.
TEST(UtilDecode, WhatTheReaderTakesForGrantedIsRefused) {
  const std::pair<std::string, std::string> refused[] = {
      // A date, a space and a digit that start no time.
      {"a = 1979-01-27 0#x\xc3\xa9\n", "a date and a space that start no time (line 1)"},
      {"a = [1979-01-27 0,\"\xc3\xa9\"]\n", "start no time (line 1)"},
      {"a = [197y-19-27 0#\xe3\x80\x82\n", "start no time (line 1)"},
      {"[Properties]\na = 1979-01-27 1\n", "start no time (line 2)"},
      {"a = {b=1979-01-27 1}", "start no time (line 1)"},
      {"a = 1979-01-27 1\xe2\x80\xa8", "start no time (line 1)"},
      {"#\ny = 2424-01-02t:0", "a date and a \"T\" that start no time (line 2)"},
      {"y = 2_424-01-02T:0", "a date and a \"T\" that start no time (line 1)"},
      {"y = 2424-01-02t!l=_2:0", "a date and a \"T\" that start no time (line 1)"},
      // A table header whose first character starts no key.
      {"[.]", "a table header that starts with no key (line 1)"},
      {"[..]", "starts with no key (line 1)"},
      {"[!]", "starts with no key (line 1)"},
      {"[[=", "starts with no key (line 1)"},
      {"[[[a]]]", "starts with no key (line 1)"},
      {"[Properties]\nRegion = \"r\"\n[ \t=]\n", "starts with no key (line 3)"},
      {"[\n", "starts with no key (line 1)"},
  };
  for (const auto& [text, fragment] : refused) {
    auto result = utils::DecodeConnection(text);
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_NE(result.error().Message().find(fragment), std::string::npos)
        << result.error().Message();
  }
  // Dates and times the reader reads, and headers that start a key or that it refuses on its
  // own, reach it as before.
  for (std::string_view text : {"[ \"Properties\" ]\nRegion = \"r\"\n", "[[a]]\n[Properties]\n",
                                "[ _a.-b ]\n[Properties]\n", "['P'.x]\n[Properties]\n",
                                "[Properties]\nd = 1979-05-27 07:32:00\ne = 1979-05-27 # 0\n"}) {
    EXPECT_TRUE(utils::DecodeConnection(text).has_value()) << text;
  }
  for (std::string_view text :
       {"[", "[[", "[]", "[ [a]]", "[a.]", "a = 1979-01-27 07\n", "a = 1979-01-27 1a\n",
        "y = 2424-01-02T1:\n", "y = 2424-01-02Tx\n", "a = 1979-01-27 1"}) {
    auto refused = utils::DecodeConnection(text);
    ASSERT_FALSE(refused.has_value()) << text;
    EXPECT_EQ(refused.error().Message().find("starts with no key"), std::string::npos) << text;
    EXPECT_EQ(refused.error().Message().find("start no time"), std::string::npos) << text;
  }
}

// Leading blanks, line ends among them, are skipped and the token ends at the next blank. Text
// with no token at all is an error, not an empty token.
TEST(UtilFirstToken, Table) {
  EXPECT_EQ(*utils::FirstToken("  1.2.3 beta\n"), "1.2.3");
  EXPECT_EQ(*utils::FirstToken("\n\t2.0"), "2.0");
  EXPECT_EQ(utils::FirstToken(" \n\t ").error().Message(), "EOF");
  EXPECT_EQ(utils::FirstToken("").error().Message(), "EOF");
}

TEST(UtilConnection, TextFormMasksSecret) {
  // The initialisers follow the order of the members, so moving a member would shift these values.
  // The endpoint and the engine are set here but do not appear in the text.
  utils::CumulaneConnection c{"ak", "sk", "r1", "http://e", "w", "3.4", "flink"};
  EXPECT_EQ(c.String(),
            "CumulaneSparkConnection(accessKeyId=ak, accessKeySecret=******, regionId=r1, "
            "workspaceId=w, releaseVersion=3.4)");
  // The mask is six stars whatever the secret's length, as "sk" shows, but an empty secret prints
  // as nothing, so a missing one can be noticed.
  c.AccessKeySecret.clear();
  EXPECT_NE(c.String().find("accessKeySecret=, "), std::string::npos);
}

TEST(UtilClient, StandingHeadersAndMaskedText) {
  utils::CumulaneConnection c{"ak", "secret", "r1", "http://e", "w", "", ""};
  // Two clients from one connection show that the request id is made per client and not shared.
  auto a = utils::NewClient(c);
  auto b = utils::NewClient(c);
  ASSERT_TRUE(a.has_value() && b.has_value());
  const auto& h = (*a)->Header;
  // The count makes the test fail when a header is added without a check here.
  EXPECT_EQ(h.size(), 6u);
  EXPECT_EQ(h.at("Content-Type"), "application/json");
  EXPECT_EQ(h.at("X-Qzv-Product"), "Cumulane-spark");
  EXPECT_EQ(h.at("X-Qzv-Source"), "qmx");
  EXPECT_EQ(h.at("Version"), "2024-08-14");
  EXPECT_EQ(h.at("X-Qzv-Region"), "r1");
  const std::string& id = h.at("X-Qzv-Request-Id");
  // The size must hold before the index below is used. In the 8-4-4-4-12 text form of a UUID,
  // position 14 is the first digit of the third group, 8 + 1 + 4 + 1, which gives the version.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(id, (*b)->Header.at("X-Qzv-Request-Id"));
  std::string text = (*a)->GoText();
  EXPECT_EQ(text.find("secret"), std::string::npos);
  // rfind from position 0 can match only at the start, so this is a prefix test. It stops before
  // the request id, which differs from client to client.
  EXPECT_EQ(text.rfind("&{ak ****** r1 http://e map[Content-Type:application/json Version:", 0), 0u)
      << text;
}

// An endpoint's scheme, host and port; anything that is no http(s) address is none.
TEST(UtilSettings, SplitEndpoint) {
  struct Case {
    const char* endpoint;
    const char* scheme;  // nullptr: refused
    const char* host;
    int port;
  } cases[] = {
      {"http://h", "http", "h", 80},
      {"https://h.example:8443/api?x=1", "https", "h.example", 8443},
      {"HTTPS://u:p@h/", "https", "h", 443},
      {"http://[::1]:9000", "http", "::1", 9000},
      {"ftp://h", nullptr, "", 0},
      {"h:80", nullptr, "", 0},
      {"http://:80", nullptr, "", 0},
      {"http://h:0", nullptr, "", 0},
      {"http://h:80x", nullptr, "", 0},
      {"http://h:", nullptr, "", 0},
      {"http://[::1]:/api", nullptr, "", 0},
  };
  for (const Case& c : cases) {
    auto parts = utils::SplitEndpoint(c.endpoint);
    if (c.scheme == nullptr) {
      EXPECT_FALSE(parts.has_value()) << c.endpoint;
      continue;
    }
    ASSERT_TRUE(parts.has_value()) << c.endpoint;
    EXPECT_EQ(parts->scheme, c.scheme);
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->port, c.port);
  }
}

// User info is masked with or without a scheme, and the host and port stay readable. An "@" after
// the first slash of the path is no user info and is left alone.
TEST(UtilSettings, MaskUserinfo) {
  EXPECT_EQ(utils::MaskUserinfo("http://user:pw@proxy:3128"), "http://****@proxy:3128");
  EXPECT_EQ(utils::MaskUserinfo("user:pw@proxy:3128"), "****@proxy:3128");
  EXPECT_EQ(utils::MaskUserinfo("http://proxy:3128/a@b"), "http://proxy:3128/a@b");
  EXPECT_EQ(utils::MaskUserinfo("http://proxy"), "http://proxy");
}

// An endpoint as the line after a failed request shows it: the user kept, no part of the
// password shown, whatever it holds.
TEST(UtilSettings, MaskPassword) {
  struct Case {
    const char* url;
    const char* shown;
  } cases[] = {
      {"https://user:pw@host/", "https://user:******@host/"},
      {"https://user:p@ss/w@host:8443/x", "https://user:******@host:8443/x"},
      {"https://token@host/", "https://******@host/"},
      {"https://host/a?b=c@d", "https://host/a?b=c@d"},
      {"http://127.0.0.1:1", "http://127.0.0.1:1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(utils::MaskPassword(c.url), c.shown) << c.url;
}

// The proxy a request takes, as libcurl reads the variables.
TEST(UtilSettings, ProxyFor) {
  const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                         "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  // Lower case wins over upper case, and HTTP_PROXY in upper case is ignored. An entry of no_proxy
  // covers a host and its subdomains, so "example.org" does not match "badexample.org", which
  // merely ends in the same letters.
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    const char* endpoint;
    const char* variable;  // nullptr: no proxy
  } cases[] = {
      {{}, "http://h", nullptr},
      {{{"HTTP_PROXY", "http://p:1"}}, "http://h", nullptr},
      {{{"http_proxy", "http://p:1"}}, "http://h", "http_proxy"},
      {{{"HTTPS_PROXY", "http://p:1"}}, "https://h", "HTTPS_PROXY"},
      {{{"https_proxy", "http://p:1"}, {"HTTPS_PROXY", "http://q:1"}}, "https://h", "https_proxy"},
      {{{"ALL_PROXY", "http://p:1"}}, "http://h", "ALL_PROXY"},
      {{{"http_proxy", "http://p:1"}, {"no_proxy", "example.org, h"}}, "http://h", nullptr},
      {{{"http_proxy", "http://p:1"}, {"NO_PROXY", ".example.org"}},
       "http://a.example.org",
       nullptr},
      {{{"http_proxy", "http://p:1"}, {"no_proxy", "example.org"}},
       "http://badexample.org",
       "http_proxy"},
      {{{"http_proxy", "http://p:1"}, {"no_proxy", "*"}}, "http://h", nullptr},
  };
  for (const Case& c : cases) {
    // Clearing every name first keeps the machine's own proxy settings and the previous row out of
    // this one.
    for (const char* name : names) ::unsetenv(name);
    for (const auto& [name, value] : c.env) ::setenv(name, value, 1);
    auto proxy = utils::ProxyFor(c.endpoint);
    if (c.variable == nullptr) {
      EXPECT_FALSE(proxy.has_value()) << c.endpoint;
    } else {
      ASSERT_TRUE(proxy.has_value()) << c.endpoint;
      EXPECT_EQ(proxy->variable, c.variable);
    }
  }
  // The environment outlives the test, so the last row's variables are removed before other tests
  // in the same program run.
  for (const char* name : names) ::unsetenv(name);
}

}  // namespace
