// The command line read once at the entry: the engine it names, the reading of that engine's
// scanner (or the default's), and what it gives for scripts and the settings.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/engine_choice.h"
#include "cli/job_file.h"
#include "utils/util.h"

namespace {

using Words = std::vector<std::string>;

// What the options for scripts come to, read as the engine the line names (the default one
// when it names none): never another option's value, never inside a word, never an
// application's own argument.
TEST(CommandLine, ScriptOptionsAsTheNamedEngineReads) {
  struct Case {
    Words words;
    bool json;
    bool wait;
    datas::EngineId reader;
  } cases[] = {
      {{"--list", "--output", "json", "--wait"}, true, true, datas::EngineId::kSpark},
      {{"--output=json"}, true, false, datas::EngineId::kSpark},
      {{"--output", "text"}, false, false, datas::EngineId::kSpark},
      {{"--name", "--output", "json"}, false, false, datas::EngineId::kSpark},
      {{"app.py", "--output", "json", "--wait"}, false, false, datas::EngineId::kSpark},
      {{"-Dfoo--output=json", "app.py"}, false, false, datas::EngineId::kSpark},
      {{"--engine", "flink", "--name", "--output", "json"}, false, false, datas::EngineId::kFlink},
      {{"--engine", "flink", "--list", "--output", "json"}, true, false, datas::EngineId::kFlink},
      // Sync reads no value after --to-zo7; Spark, which does not act on it, does.
      {{"--engine=SYNC", "--to-zo7", "--wait"}, false, true, datas::EngineId::kSync},
      {{"--to-zo7", "--wait"}, false, false, datas::EngineId::kSpark},
      // A value that names no engine leaves the line to the default engine's reading; the
      // run refuses it.
      {{"--engine", "tez", "--wait"}, false, true, datas::EngineId::kSpark},
      // A refused option for scripts ends what they give: the run reads no further.
      {{"--timeout", "soon", "--wait"}, false, false, datas::EngineId::kSpark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    cli::CommandLine line = app::ReadCommandLine(c.words);
    EXPECT_EQ(line.reading.engine, c.reader);
    EXPECT_EQ(line.script.output == cli::OutputFormat::kJson, c.json);
    EXPECT_EQ(line.script.wait, c.wait);
    EXPECT_EQ(line.words, c.words);
  }
}

// The settings may choose another engine than the one the line was read for: the line is then
// that engine's reading, whose options take their values as that engine's do.
TEST(CommandLine, ReadAgainAsTheChosenEngine) {
  cli::CommandLine line = app::ReadCommandLine({"--to-zo7", "--wait", "--name", "n"});
  ASSERT_FALSE(line.script.wait);
  cli::ReadAs(line, datas::EngineId::kSync);
  EXPECT_EQ(line.reading.engine, datas::EngineId::kSync);
  EXPECT_TRUE(line.script.wait);
  ASSERT_EQ(line.reading.words.size(), 3u);
  EXPECT_EQ(line.reading.words[2].name, "--name");
  EXPECT_EQ(line.reading.words[2].value, "n");
}

// Spark's application ends the options: its resource and its own words are kept apart, and
// an option among them is the application's.
TEST(CommandLine, SparkApplicationEndsTheOptions) {
  cli::CommandLine line =
      app::ReadCommandLine({"--name", "x.py", "job.py", "--wait", "--engine", "ray"});
  EXPECT_FALSE(line.engine_value.has_value());
  EXPECT_FALSE(line.script.wait);
  EXPECT_EQ(line.reading.end.how, cli::ScanEnd::How::kStopped);
  EXPECT_EQ(line.reading.resource, "job.py");
  EXPECT_EQ(line.reading.application, (Words{"--wait", "--engine", "ray"}));
  ASSERT_EQ(line.reading.words.size(), 1u);
  EXPECT_EQ(line.reading.words[0].value, "x.py");
}

// What the log shows of the line hides its secrets.
TEST(CommandLine, LoggedFormMasksSecrets) {
  cli::CommandLine line = app::ReadCommandLine({"--engine", "velk", "--token", "S3cr3t", "--list"});
  EXPECT_EQ(line.logged.find("S3cr3t"), std::string::npos) << line.logged;
  EXPECT_NE(line.logged.find("--token"), std::string::npos) << line.logged;
}

// A job file's engine goes in front only when the line names none, in either form.
TEST(CommandLine, JobFileEngineOnlyWhereTheLineNamesNone) {
  const std::vector<cli::JobEntry> file = {{"engine", {"ray"}, false, "job.toml", 1}};
  EXPECT_EQ(cli::WithJobChoices(file, app::ReadCommandLine({"--engine=flink", "--list"})),
            (Words{"--engine=flink", "--list"}));
  EXPECT_EQ(cli::WithJobChoices(file, app::ReadCommandLine({"--list"})),
            (Words{"--engine", "ray", "--list"}));
}

TEST(EngineChoice, FirstEngineOfTheLineOverTheFile) {
  // The first "--engine" of the line, apart or joined, over the file's EngineType; either in
  // any letter case. `refused` names what the refusal starts with.
  struct Case {
    std::vector<std::string> args;
    std::string from_file, expected;
    std::string refused = {};
  } cases[] = {
      {{"--list", "5", "--engine", "Flink"}, "", "flink"},
      {{"--engine", "spark", "--engine", "ray"}, "", "spark"},
      {{"--engine", "RAY"}, "velk", "ray"},
      {{"--engine", "SyNc"}, "", "sync"},
      {{"--engine", "VELK"}, "flink", "velk"},
      {{"--engine=ray"}, "", "ray"},
      {{"--engine=ray", "--engine", "flink"}, "", "ray"},
      {{"--engine", "spark"}, "flink", "spark"},
      {{}, "Ray", "ray"},
      {{}, "", ""},
      {{"--list"}, "FLINK", "flink"},
      {{"--engine", "spark"}, "bogus", "spark"},
      {{"--list", "--engine"}, "flink", "flink", "--engine needs an engine"},
      {{"--engine="}, "", "", "--engine needs an engine"},
      {{"--engine", "--engine", "ray"}, "", "", "unknown engine \"--engine\""},
      {{"--engine", "rey", "--engine", "ray"},
       "",
       "",
       "unknown engine \"rey\" (did you mean ray?)"},
      {{"--list"}, "bogus", "bogus", "EngineType in /c/connection.properties: unknown engine"},
      // The application's own arguments are no engine choice; an option's value is no
      // application.
      {{"app.py", "--engine", "tez"}, "", ""},
      {{"--class", "a.B", "job.jar", "--engine=ray"}, "flink", "flink"},
      {{"--name", "x.py", "--engine", "ray"}, "", "ray"},
      {{"--list", "5", "--engine", "ray", "app.py"}, "", "ray"},
  };
  for (const auto& c : cases) {
    utils::BaseClient base;
    base.Connection = std::make_shared<utils::CumulaneConnection>();
    base.Connection->Engine = c.from_file;
    base.Origin.folder.connection_path = "/c/connection.properties";
    auto named = app::EngineNamedOnLine(app::ReadCommandLine(c.args));
    platform::Status checked =
        named ? app::ChooseEngine(*named, base) : platform::Status(std::unexpected(named.error()));
    EXPECT_EQ(base.Connection->Engine, c.expected) << testing::PrintToString(c.args);
    if (c.refused.empty()) {
      EXPECT_TRUE(checked.has_value()) << checked.error().Message();
    } else {
      ASSERT_FALSE(checked.has_value()) << testing::PrintToString(c.args);
      EXPECT_TRUE(checked.error().Message().starts_with(c.refused)) << checked.error().Message();
    }
  }
}

// An action on the settings refuses a line as the engine it names reads it, with that engine's
// help.
TEST(CommandLine, RefusalAsTheNamedEngineReads) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: not refused
    std::string engine;
  } cases[] = {
      {{"--doctor", "--profil", "p"}, "unknown option --profil (did you mean --profile?)", "spark"},
      {{"--doctor", "--verbose"}, "", ""},
      {{"--engine", "flink", "--doctor", "--verbose"}, "Unknown option: --verbose", "flink"},
      {{"--show-config", "--engine", "ray", "--list", "--state"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    auto refusal = app::RefusalOf(app::ReadCommandLine(c.args));
    EXPECT_EQ(refusal ? refusal->error.Message() : "", c.error);
    if (refusal) {
      EXPECT_EQ(refusal->help, app::EngineFor(c.engine).help());
    }
  }
}

}  // namespace
