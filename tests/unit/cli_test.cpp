#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/engine_table.h"
#include "cli/argument_rules.h"
#include "cli/option_table.h"
#include "cli/scan.h"
#include "cli/tables.h"
#include "cli/validate.h"
#include "datas/options.h"
#include "platform/mask_body.h"
#include "platform/strings.h"

namespace {

using Args = std::vector<std::string>;

// What the scanner hands over, written as "name=value" pieces, and how it ended.
struct Scanned {
  std::vector<std::string> applied;
  std::string end;  // "completed", "stopped at N", "missing", or the error text
};

Scanned Scan(const Args& args, bool stop_on_resource = false) {
  Scanned out;
  auto handle = [&](std::string_view name, std::string_view value) -> platform::Status {
    if (name == "--job-cores" && value == "bad")
      return platform::Fail("refused " + std::string(value));
    out.applied.push_back(std::string(name) + "=" + std::string(value));
    return {};
  };
  const cli::UnknownWords unknown =
      stop_on_resource ? cli::UnknownWords::kApplication : cli::UnknownWords::kRefuse;
  // Flink reads no value after "--list" and "--detail-workspace".
  auto end = cli::ScanArgs(args, datas::EngineId::kFlink, handle, unknown);
  if (!end) {
    out.end = end.error().Message();
  } else if (end->how == cli::ScanEnd::How::kStopped) {
    out.end = "stopped at " + std::to_string(end->index);
  } else {
    out.end = end->how == cli::ScanEnd::How::kMissingValue ? "missing" : "completed";
  }
  return out;
}

TEST(ScanArgs, Cases) {
  // In the cases below, an option that takes a value takes the next argument even if it looks like
  // an option, so "--name" swallows "--kill". Text before the dashes is dropped and the split is
  // at the first "=", so "xyz--name=a=b" gives "--name" with "a=b". A no-value option drops what
  // is attached to it, as in "--list=7", yet "--list" does take a separate number such as "25" or
  // "-3".
  struct Case {
    Args args;
    std::vector<std::string> applied;
    std::string end;
  } cases[] = {
      {{"--name", "--kill", "--list"}, {"--name=--kill", "--list="}, "completed"},
      {{"xyz--name=a=b", "--conf=x=", "--name="},
       {"--name=a=b", "--conf=x="},
       "Unknown option: --name="},
      {{"--list", "25", "--list=7"}, {"--list=25", "--list="}, "completed"},
      {{"--list", "abc"}, {"--list="}, "Unknown option: abc"},
      {{"--list", "-3"}, {"--list=-3"}, "completed"},
      {{"--detail-workspace=x", "--name"}, {"--detail-workspace="}, "missing"},
      {{"--job-cores", "bad", "--name", "n"}, {}, "refused bad"},
      {{"-help"}, {}, "Unknown option: -help"},
      // An argument the scanner cannot split is echoed, but never a secret written in it.
      {{"--zo7-secret-key=\nS"}, {}, "Unknown option: --zo7-secret-key=******"},
      {{}, {}, "completed"},
  };
  for (const auto& c : cases) {
    Scanned got = Scan(c.args);
    EXPECT_EQ(got.applied, c.applied) << testing::PrintToString(c.args);
    EXPECT_EQ(got.end, c.end) << testing::PrintToString(c.args);
  }
}

// "junk" at index 0 is skipped, "--name" takes "n", and "app.py" at index 3 stops the scan. The
// second "--name" lies behind the stop and must not reach the handler, as it may belong to the
// script.
TEST(ScanArgs, UnknownPolicyCanSkipOrStop) {
  Scanned got = Scan({"junk", "--name", "n", "app.py", "--name", "x"}, true);
  EXPECT_EQ(got.applied, (std::vector<std::string>{"--name=n"}));
  EXPECT_EQ(got.end, "stopped at 3");
}

struct Record {
  std::string Action{"SUBMIT"};
  std::string TargetJrId;
  std::int64_t MaxResults = 0;
  std::int64_t Cores = 0;
  std::optional<std::vector<std::string>> Conf;
  std::optional<std::vector<std::string>> Deps;
  bool Flagged = false;
};

const cli::OptionRow<Record> kRows[] = {
    {datas::Opt::kJobCores, cli::StrictInt(cli::MustInt, &Record::Cores)},
    {datas::Opt::kConf, cli::AppendConf(&Record::Conf)},
    {datas::Opt::kDependencies, cli::CommaList(&Record::Deps)},
    {datas::Opt::kKill, cli::ActionWithTarget()},
    {datas::Opt::kDelete, cli::ActionWithTarget("KILL")},
    {datas::Opt::kDetailWorkspace, cli::ActionOnly()},
    {datas::Opt::kList, cli::ListWithCount()},
    {datas::Opt::kHighPriority, cli::Flag(&Record::Flagged)},
};

// Gives the table one pair at a time, as the scanner's handler would, so the tests see the effect
// of each pair on the record.
platform::Status Apply(Record& r, std::string_view name, std::string_view value) {
  return cli::Apply<Record>(kRows, cli::LogUnknown(), r, name, value);
}

// One record goes through the whole test, so the order of the steps matters: several expectations
// check what an earlier option left behind.
TEST(OptionTable, Effects) {
  Record r;
  ASSERT_TRUE(Apply(r, "--job-cores", "-4"));
  EXPECT_EQ(r.Cores, -4);
  EXPECT_EQ(Apply(r, "--job-cores", "2.5").error().Message(),
            "--job-cores, Invalid value for option: 2.5, must int");
  // Twenty digits do not fit in 64 bits; this must fail like any other bad number and not wrap or
  // be cut to the largest value.
  EXPECT_EQ(Apply(r, "--job-cores", "99999999999999999999").error().Message(),
            "--job-cores, Invalid value for option: 99999999999999999999, must int");
  // Neither refused value touched the field, which still holds the -4 set first.
  EXPECT_EQ(r.Cores, -4);

  ASSERT_TRUE(Apply(r, "--conf", "=x"));
  ASSERT_TRUE(Apply(r, "--conf", "a.b=c=d"));
  EXPECT_EQ(Apply(r, "--conf", "a").error().Message(), "Invalid conf option: a");
  // Repeated "--conf" options add up in order, and the refused "a" left nothing behind. Only a
  // missing "=" is refused: "=x" passes with nothing before it, and further "=" signs stay in the
  // value.
  EXPECT_EQ(r.Conf, (std::vector<std::string>{"=x", "a.b=c=d"}));

  ASSERT_TRUE(Apply(r, "--dependencies", "a.jar,,b.jar"));
  ASSERT_TRUE(Apply(r, "--dependencies", " c"));
  // Unlike "--conf", a repeated list replaces the earlier one, and the blank before "c" is kept.
  EXPECT_EQ(r.Deps, (std::vector<std::string>{" c"}));

  ASSERT_TRUE(Apply(r, "--kill", "a,b"));
  EXPECT_EQ(r.Action, "KILL");
  EXPECT_EQ(r.TargetJrId, "a,b");
  // This row names its action, so "--delete" yields KILL where the option's own name would have
  // given DELETE.
  ASSERT_TRUE(Apply(r, "--delete", "v-1"));
  EXPECT_EQ(r.Action, "KILL");
  EXPECT_EQ(r.TargetJrId, "v-1");
  // Puts "a,b" back as the target, so that the last check on TargetJrId can show that later
  // actions leave it alone.
  ASSERT_TRUE(Apply(r, "--kill", "a,b"));
  ASSERT_TRUE(Apply(r, "--list", ""));
  EXPECT_EQ(r.Action, "LIST");
  EXPECT_EQ(r.MaxResults, 10);
  // A count of 0 is taken as given and does not turn into the default of 10.
  ASSERT_TRUE(Apply(r, "--list", "0"));
  EXPECT_EQ(r.MaxResults, 0);
  ASSERT_TRUE(Apply(r, "--detail-workspace", ""));
  EXPECT_EQ(r.Action, "DETAIL-WORKSPACE");
  EXPECT_EQ(r.TargetJrId, "a,b");

  // A flag is set by being present; its value is not read, so even "false" turns it on.
  ASSERT_TRUE(Apply(r, "--high-priority", "false"));
  EXPECT_TRUE(r.Flagged);
  ASSERT_TRUE(Apply(r, "--engine", "ray"));  // known elsewhere: logged and passed over
}

// A count of 0 is reported as not given, while a negative one gets a message of its own. A memory
// must be whole digits and a single g in either case: "16G" passes, but "2gb", "2.5g" and a bare
// "g" do not.
TEST(Validate, CountsAndMemories) {
  struct Case {
    std::int64_t count;
    std::string memory;
    std::string error;
  } cases[] = {
      {1, "1g", ""},
      {3, "16G", ""},
      {0, "1g", "submit App Must Specify --job-cores"},
      {-1, "1g", "submit App --job-cores must be >= 0"},
      {1, "", "submit App Must Specify --job-memory"},
      {1, "2gb", "submit App --job-memory must be in the format like 1g"},
      {1, "g", "submit App --job-memory must be in the format like 1g"},
      {1, "2.5g", "submit App --job-memory must be in the format like 1g"},
      {1, "1000M", "submit App --job-memory must be in the format like 1g"},
  };
  for (const auto& c : cases) {
    auto result =
        cli::RunSteps({[&] { return cli::RequireCount(c.count, datas::Opt::kJobCores); },
                       [&] { return cli::RequireGigabytes(c.memory, datas::Opt::kJobMemory); }});
    EXPECT_EQ(result ? "" : result.error().Message(), c.error) << c.count << " " << c.memory;
  }
}

TEST(Validate, RequiredOptionsAndRefusals) {
  EXPECT_TRUE(cli::RequireOption("x", datas::Opt::kName));
  EXPECT_EQ(cli::RequireOption("", datas::Opt::kName).error().Message(),
            "missing required option: --name");
  // Only the second text reaches the caller in the error; the first is not part of it.
  EXPECT_EQ(cli::Refuse("Logged", "returned").error().Message(), "returned");
}

TEST(Engines, ChoiceAndSpellings) {
  // Every engine is named by its name in any letter case, on the line and in the file alike.
  for (const char* value : {"flink", "FLINK", "Ray", "sync", "Velk"}) {
    EXPECT_EQ(app::EngineFor(value).name, platform::ToLower(value)) << value;
  }
  for (const char* value : {"", "spark", "SPARK"}) {
    EXPECT_EQ(app::EngineFor(value).name, "spark") << value;
  }
  struct Case {
    const char* spelling;
    const char* engine;  // nullptr: not an engine's spelling
  } cases[] = {{"ray", "ray"},      {"rAy", "ray"},     {"VELK", "velk"},
               {"SyNc", "sync"},    {"fLink", "flink"}, {"Spark", "spark"},
               {"sparky", nullptr}, {"", nullptr},      {" ray", nullptr}};
  for (const auto& c : cases) {
    const app::Engine* engine = app::EngineNamedBy(c.spelling);
    if (c.engine == nullptr) {
      EXPECT_EQ(engine, nullptr) << c.spelling;
    } else {
      ASSERT_NE(engine, nullptr) << c.spelling;
      EXPECT_EQ(engine->name, c.engine);
    }
  }
}

TEST(Engines, UnknownValueNamesTheEngines) {
  const std::string engines = "spark, flink, ray, velk and sync";
  struct Case {
    std::string spelling, message;
  } cases[] = {
      {"rey", "unknown engine \"rey\" (did you mean ray?): the engines are " + engines},
      {"SPORK", "unknown engine \"SPORK\" (did you mean spark?): the engines are " + engines},
      {"flnik", "unknown engine \"flnik\" (did you mean flink?): the engines are " + engines},
      {"hadoop", "unknown engine \"hadoop\": the engines are " + engines},
      {"r\x1b[2J", "unknown engine \"r\\x1b[2J\": the engines are " + engines},
      {"", "--engine needs an engine: spark, flink, ray, velk or sync"},
  };
  for (const auto& c : cases) {
    auto named = app::EngineValueNamedBy(c.spelling);
    ASSERT_FALSE(named.has_value()) << c.spelling;
    EXPECT_EQ(named.error().Message(), c.message);
  }
  EXPECT_EQ(*app::EngineValueNamedBy("RAY"), "ray");
}

TEST(Engines, JobEngineTitlesAreJoinedFromTheRows) {
  EXPECT_EQ(datas::kJobEngineTitles, "Spark, Flink or Ray");
  // The texts that name them all say what the rows say.
  EXPECT_NE(datas::RowOf(datas::Opt::kWait).help.find("of a Spark, Flink or Ray run (or --logs"),
            std::string_view::npos);
}

// The option rows: every option has its help, names are unique, unknown spellings stay unknown.
TEST(OptionRows, EveryOptionIsDescribedOnce) {
  std::vector<std::string_view> seen;
  for (const datas::OptionSpec& option : datas::Options()) {
    EXPECT_TRUE(option.name.starts_with('-')) << option.name;
    EXPECT_FALSE(option.help.empty()) << option.name;
    EXPECT_FALSE(cli::Contains(seen, option.name)) << option.name;
    EXPECT_EQ(datas::FindOption(option.name), &option);
    if (option.completion == datas::Completion::kWords) {
      EXPECT_FALSE(option.words.empty()) << option.name;
    }
    // The completion lists runs, so only an option with a value that job engines act on.
    if (option.completion == datas::Completion::kRun ||
        option.completion == datas::Completion::kRuns) {
      EXPECT_EQ(option.kind, datas::ValueKind::kText) << option.name;
      EXPECT_EQ(option.engines & ~datas::option_rows::kRunEngines, datas::kNoEngine) << option.name;
    }
    if (option.for_scripts) {
      EXPECT_EQ(option.engines, datas::kEveryEngine) << option.name;
    }
    seen.push_back(option.name);
  }
  for (const char* unknown : {"--Name", "--resource", "-help", "--", ""}) {
    EXPECT_EQ(datas::FindOption(unknown), nullptr) << unknown;
  }
}

// Whatever form a secret option's value comes in, the log and the console never show it.
TEST(OptionRows, EverySecretIsMasked) {
  int secrets = 0;
  for (const datas::OptionSpec& option : datas::Options()) {
    std::string name(option.name);
    EXPECT_EQ(datas::IsSecretOption(name), option.secret) << name;
    // Joins the forms a value can be logged in, so one leak in any of them fails a secret option.
    // For other options the value must still show somewhere, which catches masking that hides
    // everything.
    std::string logged =
        cli::LoggedArgs({name, "S3cr3t", name + "=S3cr3t", "x" + name + "=S3cr3t"}) +
        cli::MaskedArgument(name + "=\nS3cr3t") + cli::LoggedValue(name, "S3cr3t");
    EXPECT_EQ(logged.find("S3cr3t") == std::string::npos, option.secret) << name << ": " << logged;
    // As the service echoes the options of a run, in an answer's Params.
    std::string echoed = platform::MaskBodySecrets(R"({"Params":{")" + name + R"(":"S3cr3t"}})");
    EXPECT_EQ(echoed.find("S3cr3t") == std::string::npos, option.secret) << echoed;
    secrets += option.secret ? 1 : 0;
  }
  // Without a single row marked secret, the loop above could pass with no masking at all.
  EXPECT_GT(secrets, 0);
}

// What each engine's scanner does with an option of the rows followed by a word.
std::vector<std::string> ScanOne(datas::EngineId engine, std::string_view name,
                                 std::string word = "word") {
  std::vector<std::string> applied;
  auto handle = [&](std::string_view n, std::string_view value) -> platform::Status {
    applied.push_back(std::string(n) + "=" + std::string(value));
    return {};
  };
  auto end = cli::ScanArgs({std::string(name), word}, engine, handle, cli::UnknownWords::kSkip);
  // A bulk cancel leaves no word unread, so the one after it, which it takes no value of,
  // refuses the line.
  const datas::OptionSpec& bulk = datas::RowOf(datas::Opt::kKillMatching);
  EXPECT_EQ(end.has_value(), name != bulk.name || !datas::ActsOn(bulk, engine)) << name;
  return applied;
}

// An engine's no-value options take no value; every other option of the rows takes one.
TEST(OptionRows, NoValueOptionsTakeNoValue) {
  for (const app::Engine& engine : app::Engines()) {
    std::vector<std::string_view> no_value = app::NoValueOptions(engine);
    EXPECT_TRUE(cli::Contains(no_value, "--wait")) << engine.name;
    for (const datas::OptionSpec& option : datas::Options()) {
      std::string name(option.name);
      // A count may follow where the row says so, and a word that is no option where the row
      // takes a text or nothing; either is then the option's value.
      bool count = option.kind == datas::ValueKind::kNoneOrCount && cli::Contains(no_value, name);
      bool text = option.kind == datas::ValueKind::kNoneOrText && cli::Contains(no_value, name);
      std::vector<std::string> expected{name + "=word"};
      if (cli::Contains(no_value, name) && !text) expected = {name + "="};
      EXPECT_EQ(ScanOne(engine.id, name), expected) << engine.name << " " << name;
      bool bare = cli::Contains(no_value, name) && !count && !text;
      EXPECT_EQ(ScanOne(engine.id, name, "7"), std::vector<std::string>{name + (bare ? "=" : "=7")})
          << engine.name << " " << name;
      if (text) {
        EXPECT_EQ(ScanOne(engine.id, name, "--wait"),
                  (std::vector<std::string>{name + "=", "--wait="}))
            << engine.name << " " << name;
        EXPECT_EQ(ScanOne(engine.id, name + "=-odd", "--wait"),
                  (std::vector<std::string>{name + "=-odd", "--wait="}))
            << engine.name << " " << name;
      }
    }
  }
}

// The options an engine's table acts on are exactly the rows that name the engine.
TEST(OptionRows, EveryEnginesOptionsAreKnown) {
  for (const app::Engine& engine : app::Engines()) {
    std::vector<std::string_view> names = engine.options();
    for (std::string_view name : names) {
      const datas::OptionSpec* option = datas::FindOption(name);
      ASSERT_NE(option, nullptr) << engine.name << " " << name;
      EXPECT_TRUE(datas::ActsOn(*option, engine.id)) << engine.name << " " << name;
      EXPECT_FALSE(option->for_scripts) << name;
    }
    // The reverse direction: a row that names the engine but is missing from its table would be
    // accepted and do nothing. Rows for scripts are left out, as no engine's table may hold them.
    for (const datas::OptionSpec& option : datas::Options()) {
      if (option.for_scripts || !datas::ActsOn(option, engine.id)) continue;
      EXPECT_TRUE(cli::Contains(names, option.name)) << engine.name << " " << option.name;
    }
  }
}

// An effect table takes an option by its row: the row's spelling applies the row's effect,
// rows sharing an effect each apply it, and a name the table does not hold (another row's,
// a near miss, an unknown one) goes to the fallback with its value.
struct RowsTestRecord {
  std::string name;
  bool follow = false;
  std::vector<std::string> fallen;
};

TEST(OptionRows, EffectsAreTakenByTheirRow) {
  using datas::Opt;
  const cli::OptionRow<RowsTestRecord> table[] = {
      {Opt::kName, cli::Text(&RowsTestRecord::name)},
      {Opt::kShortFollow, cli::Flag(&RowsTestRecord::follow)},
      {Opt::kFollow, cli::Flag(&RowsTestRecord::follow)},
  };
  const cli::Effect<RowsTestRecord> fallback = [](RowsTestRecord& s, std::string_view name,
                                                  std::string_view value) -> platform::Status {
    s.fallen.push_back(std::string(name) + "=" + std::string(value));
    return {};
  };
  struct Case {
    std::string_view name;
    std::string_view value;
    std::string expected_name;
    bool expected_follow;
    std::vector<std::string> expected_fallen;
  };
  const Case cases[] = {
      {"--name", "app", "app", false, {}},
      {"-f", "", "", true, {}},
      {"--follow", "", "", true, {}},
      {"--conf", "a=b", "", false, {"--conf=a=b"}},
      {"--Name", "app", "", false, {"--Name=app"}},
      {"--names", "app", "", false, {"--names=app"}},
      {"", "x", "", false, {"=x"}},
  };
  for (const Case& c : cases) {
    RowsTestRecord record;
    EXPECT_TRUE(cli::Apply<RowsTestRecord>(table, fallback, record, c.name, c.value)) << c.name;
    EXPECT_EQ(record.name, c.expected_name) << c.name;
    EXPECT_EQ(record.follow, c.expected_follow) << c.name;
    EXPECT_EQ(record.fallen, c.expected_fallen) << c.name;
  }
}

// Each engine sits at the place of its id, so a table indexed by engine finds its row, and
// the row has a name, makes a client and has help and options; exactly one row is the default.
TEST(Engines, RowsInTheOrderOfTheirIds) {
  ASSERT_EQ(app::Engines().size(), datas::kEngineCount);
  int defaults = 0;
  for (std::size_t i = 0; i < app::Engines().size(); ++i) {
    const app::Engine& engine = app::Engines()[i];
    EXPECT_EQ(static_cast<std::size_t>(engine.id), i);
    EXPECT_FALSE(engine.name.empty()) << i;
    defaults += engine.is_default ? 1 : 0;
    ASSERT_NE(engine.make, nullptr) << engine.name;
    EXPECT_NE(engine.make(), nullptr) << engine.name;
    EXPECT_NE(engine.help, nullptr) << engine.name;
    EXPECT_NE(engine.options, nullptr) << engine.name;
  }
  EXPECT_EQ(defaults, 1);
}

}  // namespace
