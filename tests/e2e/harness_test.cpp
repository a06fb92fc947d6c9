// The harness's own text helpers, which the end-to-end tests lean on to read what the
// service journalled and what the client printed.
#include "harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HarnessText, JsonAtAPointer) {
  // Holds one value of each kind, plus keys containing "/" and "~", which a pointer has to spell
  // "~1" and "~0".
  const std::string doc =
      R"({"Code":0,"Data":{"State":"Running","Ids":["a","b"],"Size":3,"Empty":"","Nothing":null},)"
      R"("a/b":{"~":true}})";
  struct At {
    std::string pointer;
    std::string text;
  } cases[] = {
      {"/Data/State", "Running"},
      {"/Data/Empty", ""},
      {"/Code", "0"},
      {"/Data/Size", "3"},
      {"/Data/Nothing", "null"},
      {"/Data/Ids", R"(["a","b"])"},
      {"/Data/Ids/1", "b"},
      {"/a~1b/~0", "true"},
      {"", R"({"Code":0,"Data":{"State":"Running","Ids":["a","b"],"Size":3,"Empty":"",)"
           R"("Nothing":null},"a/b":{"~":true}})"},
      {"/Data/Missing", "<none>"},
      {"/Data/Ids/2", "<none>"},
      {"/Code/x", "<none>"},
      {"Data", "<none>"},  // not a pointer
  };
  for (const auto& c : cases) EXPECT_EQ(e2e::JsonAt(doc, c.pointer), c.text) << c.pointer;
  EXPECT_EQ(e2e::JsonAt("{\"Code\":", "/Code"), "<none>");
  // The empty pointer names the whole document, yet an empty text has no document to name.
  EXPECT_EQ(e2e::JsonAt("", ""), "<none>");
}

TEST(HarnessText, JsonKeysInTheDocumentsOrder) {
  // The keys are out of alphabetical order on purpose: a parser that sorts them would put Alpha
  // before Zeta.
  const std::string doc = R"({"Zeta":1,"Alpha":{"b":1,"a":2},"Mid":[1],"Alpha2":{}})";
  EXPECT_EQ(e2e::JsonKeys(doc), (std::vector<std::string>{"Zeta", "Alpha", "Mid", "Alpha2"}));
  EXPECT_EQ(e2e::JsonKeys(doc, "/Alpha"), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(e2e::JsonKeys(doc, "/Alpha2").empty());
  EXPECT_TRUE(e2e::JsonKeys(doc, "/Mid").empty());
  EXPECT_TRUE(e2e::JsonKeys(doc, "/Nope").empty());
  // The array is never closed, so this covers the parse failure rather than the wrong type.
  EXPECT_TRUE(e2e::JsonKeys("[1", "").empty());
}

TEST(HarnessText, PatternsAndTemplates) {
  const std::string out = "JobRunId: jr-0af\n\"SubmitTime\":\"2026-12-15 08:00:00\"";
  EXPECT_EQ(e2e::Capture(out, "JobRunId: (jr-[0-9a-f]+)\n"), "jr-0af");
  EXPECT_EQ(e2e::Capture(out, "JobRunId: (x+)"), "<none>");
  EXPECT_EQ(e2e::Capture(out, "JobRunId"), "<none>");  // no group
  EXPECT_EQ(e2e::ReplaceMatches(out, "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d", "<time>"),
            "JobRunId: jr-0af\n\"SubmitTime\":\"<time>\"");
  // A is filled in both places, and the lone "{" at the end, which opens no known name, stays.
  EXPECT_EQ(e2e::Fill("{A}-{B}-{A}{", {{"A", "a"}, {"B", "b"}}), "a-b-a{");
}

TEST(HarnessText, EngineHelpIsTheBlockOfTheUsageText) {
  const std::string usage = e2e::Usage();
  for (const std::string engine : {"ray", "spark", "velk", "sync", "flink"}) {
    const std::string help = e2e::EngineHelp(engine);
    EXPECT_EQ(help.rfind("--engine string\n", 0), 0u) << engine;
    // Guards the next line: with fewer than 18 characters, size() - 18 would wrap around and
    // substr would throw. The closing help text is exactly 18 characters long.
    ASSERT_GE(help.size(), 18u) << engine;
    EXPECT_EQ(help.substr(help.size() - 18), "-help \n\tShow help\n") << engine;
    // The block must follow its heading directly and be followed by a blank line, so one that
    // starts late or stops inside a line is caught.
    EXPECT_NE(usage.find("Usage: " + engine + " engine\nOptions:\n" + help + "\n"),
              std::string::npos)
        << engine;
  }
  // A cut at the first blank line would give a smaller size.
  EXPECT_EQ(e2e::EngineHelp("velk").size(), 268u);  // its empty line is its own
  EXPECT_EQ(e2e::EngineHelp("juicefs"), "");
}

}  // namespace
