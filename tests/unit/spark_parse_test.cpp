#include <gtest/gtest.h>

#include "cli/argument_rules.h"
#include "platform/record.h"
#include "spark/parse.h"

namespace {

using Args = std::vector<std::string>;

// A failed parse is recorded but the record is still returned. A last option without its value
// counts as a success too, as MissingValueStopsScanning relies on.
spark::SparkSubmit Parse(const Args& args) {
  spark::SparkSubmit submit;
  EXPECT_TRUE(spark::ParseSparkArgs(submit, args).has_value());
  return submit;
}

TEST(SparkParse, SplitInline) {
  struct Case {
    // An argument that does not split comes back whole in `name` with an empty `value`; a split
    // takes the first = after the dashes, so my=app stays together.
    std::string arg, name, value;
  } cases[] = {
      {"--name=my=app", "--name", "my=app"},
      {"--name=", "--name=", ""},
      {"x--conf=a", "--conf", "a"},
      {"--=x", "--=x", ""},
      {"plain", "plain", ""},
      {"--a=\nb", "--a=\nb", ""},
  };
  for (const auto& c : cases) {
    auto got = cli::SplitInline(c.arg);
    EXPECT_EQ(got.name, c.name) << c.arg;
    EXPECT_EQ(got.value, c.value) << c.arg;
  }
}

// Secrets are masked where the scanner finds them, however the argument is dressed.
TEST(SparkParse, LoggedArgsMaskByTheScannersSplit) {
  struct Case {
    std::vector<std::string> args;
    std::string logged;
  } cases[] = {
      {{"x--token=SECRET", "--name", "n"}, "[x--token=****** --name n]"},
      {{"a--zo7-secret-key=S\nrest"}, "[a--zo7-secret-key=******]"},
      {{"--zo7-secret-key=\nWHOLE", "--token=\n"}, "[--zo7-secret-key=****** --token=******]"},
      {{"--token", "SECRET", "--token=a=b"}, "[--token ****** --token=******]"},
      {{"--token=", "--name=x--token=y"}, "[--token= --name=x--token=y]"},
      {{"--conf=a", "--tokens=x"}, "[--conf=a --tokens=******]"},
      // Near spellings, settings and application options whose names say they hold a secret.
      {{"-token=t1", "--token:t2", "--TOKEN=t3", "-zo7-secret-key=k"},
       "[-token=****** --token:****** --TOKEN=****** -zo7-secret-key=******]"},
      {{"--conf", "spark.hadoop.fs.s3a.secret.key=s3", "--conf=fs.s3a.access.key=ak", "--conf",
        "spark.app.name=n"},
       "[--conf spark.hadoop.fs.s3a.secret.key=****** --conf=fs.s3a.access.key=****** --conf "
       "spark.app.name=n]"},
      {{"app.py", "--password", "hunter2", "--db-credential=c", "-Dtrust.Token=x", "--user", "u"},
       "[app.py --password ****** --db-credential=****** -Dtrust.Token=****** --user u]"},
      // Dashes a document's typesetting made: em dash, en dash, minus sign.
      {{"\u2014token=t1", "\u2013token", "t2", "\u2212zo7-secret-key=k", "\u2014name=n"},
       "[\u2014token=****** \u2013token ****** \u2212zo7-secret-key=****** \u2014name=n]"},
      // The command lines and environments other engines pass on, in both forms of the option.
      {{"--main-args", "--password,p1,--api-token=p2", "--name", "n"},
       "[--main-args --password,******,--api-token=****** --name n]"},
      {{"--entrypoint-cmd=python x.py --password p1", "--entrypoint-cmd", "run --api-token p2"},
       "[--entrypoint-cmd=python x.py --password ****** --entrypoint-cmd run --api-token ******]"},
      {{"--entrypoint-cmd", R"(run --password "p 1" --token='p 2' --n "v w")"},
       R"([--entrypoint-cmd run --password ****** --token=****** --n "v w"])"},
      {{"--runtime-env", R"({"env_vars":{"DB_PASSWORD":"p1","HOME":"/h"}})"},
       R"([--runtime-env {"env_vars":{"DB_PASSWORD":"******","HOME":"/h"}}])"},
      {{"--jars", "s3://AK:p1@b/j.jar", "s3://AK:p2@b/x.jar", "--conf=x.path=s3://AK:p3@b/"},
       "[--jars s3://AK:******@b/j.jar s3://AK:******@b/x.jar --conf=x.path=s3://AK:******@b/]"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::LoggedArgs(c.args), c.logged) << c.logged;
}

TEST(SparkParse, ResourceAndExtraArgs) {
  auto s = Parse({"--class", "Main", "app.py", "a", "--name", "b"});
  EXPECT_EQ(s.Action, "SUBMIT");
  EXPECT_EQ(s.SparkSubmitData.Class, "Main");
  EXPECT_EQ(s.SparkSubmitData.AppResource, "app.py");
  EXPECT_EQ(s.SparkSubmitData.ExtraArgs, (Args{"a", "--name", "b"}));
  EXPECT_EQ(s.SparkSubmitData.Name, "");

  // After the resource a slip of an option is the application's word like any other.
  Args own{"--jar", "x", "--name-match", "y", "--kill-matching", "--verbose"};
  Args line{"app.py"};
  line.insert(line.end(), own.begin(), own.end());
  EXPECT_EQ(Parse(line).SparkSubmitData.ExtraArgs, own);

  auto skipped = Parse({"--resource", "x.jar"});
  EXPECT_EQ(skipped.SparkSubmitData.AppResource, "x.jar");
  EXPECT_EQ(skipped.SparkSubmitData.ExtraArgs, Args{});

  auto none = Parse({"--name", "n"});
  ASSERT_TRUE(none.SparkSubmitData.ExtraArgs.has_value());
  EXPECT_TRUE(none.SparkSubmitData.ExtraArgs->empty());
}

TEST(SparkParse, ParamsRecordsOtherOptions) {
  auto s = Parse({"--kill", "a,b", "--engine", "spark", "--queue", "q", "--high-priority", "false",
                  "--token", "t1"});
  const auto& params = *s.SparkSubmitData.Params;
  EXPECT_EQ(params.at("--kill"), "a,b");
  EXPECT_EQ(params.at("--engine"), "spark");
  EXPECT_EQ(params.at("--queue"), "q");
  EXPECT_EQ(params.at("--high-priority"), "false");
  EXPECT_EQ(params.at("--token"), "t1");
  // Giving the option sets the flag even with the value false, which Params keeps as text.
  EXPECT_TRUE(s.SparkSubmitData.HighPriority);
  EXPECT_EQ(params.count("--name"), 0u);
}

TEST(SparkParse, ListsConfAndIntegers) {
  auto s = Parse({"--jars",
                  "a,,b",
                  "--jars",
                  "c",
                  "--files",
                  "",
                  "--conf",
                  "spark.driver.cores=4",
                  "--driver-cores",
                  "2",
                  "--conf",
                  "noequals",
                  "--conf",
                  "k=v=w",
                  "--conf",
                  "cumulane.spark.image=img",
                  "--executor-cores",
                  "x",
                  "-n",
                  "abc",
                  "-f",
                  "--num-executors",
                  "99999999999999999999"});
  const auto& d = s.SparkSubmitData;
  // A repeated list option replaces the earlier list, so a,,b is gone. An empty value gives a list
  // of one empty string, not an unset one.
  EXPECT_EQ(d.Jars, Args{"c"});
  EXPECT_EQ(d.Files, Args{""});
  EXPECT_EQ(d.SparkDriverCores, 2);
  // The entry without = is dropped, the image setting goes to Image, and spark.driver.cores=4,
  // read before --driver-cores, leaves no entry here.
  EXPECT_EQ(d.Conf, (Args{"k=v=w"}));
  EXPECT_EQ(d.Image, "img");
  // Text that is no number gives 0 and an overflowing one is held at the limit; neither fails the
  // parse.
  EXPECT_EQ(d.SparkExecutorCores, 0);
  EXPECT_EQ(d.SparkNumExecutors, INT64_MAX);
  EXPECT_EQ(s.LogTail, 0);
  EXPECT_TRUE(s.LogFollow);
  EXPECT_EQ(s.Action, "SUBMIT");

  // In the other order the setting stays in Conf, and the 2 from --driver-cores holds both times.
  auto later_conf =
      Parse({"--driver-cores", "2", "--conf", "spark.driver.cores=4", "--jars", "a,,b"});
  EXPECT_EQ(later_conf.SparkSubmitData.SparkDriverCores, 2);
  EXPECT_EQ(later_conf.SparkSubmitData.Conf, (Args{"spark.driver.cores=4"}));
  EXPECT_EQ(later_conf.SparkSubmitData.Jars, (Args{"a", "", "b"}));
  EXPECT_FALSE(Parse({}).SparkSubmitData.Jars.has_value());
}

TEST(SparkParse, MissingValueStopsScanning) {
  auto s = Parse({"--name", "n", "app.py", "x"});
  EXPECT_TRUE(s.SparkSubmitData.ExtraArgs.has_value());
  // The last option has no value, so scanning ends before ExtraArgs is set, yet the KILL found
  // earlier stays.
  auto stopped = Parse({"--kill", "a", "--driver-cores"});
  EXPECT_EQ(stopped.Action, "KILL");
  EXPECT_FALSE(stopped.SparkSubmitData.ExtraArgs.has_value());
  auto consumed = Parse({"--name", "--kill", "x"});
  EXPECT_EQ(consumed.SparkSubmitData.Name, "--kill");
  EXPECT_EQ(consumed.Action, "SUBMIT");
}

TEST(SparkParse, Validation) {
  const Args good{"--driver-cores",    "1",   "--driver-memory", "1g", "--executor-cores", "2",
                  "--executor-memory", "16G", "--num-executors", "3"};
  struct Case {
    // Appended after `good`, so the later value wins and a row spoils one setting at most. An x is
    // read as 0 and so gets the same message as 0.
    Args extra;
    std::string error;  // empty: valid
  } cases[] = {
      {{}, ""},
      {{"--driver-cores", "0"}, "submit App Must Specify --driver-cores"},
      {{"--driver-cores", "x"}, "submit App Must Specify --driver-cores"},
      {{"--driver-cores", "-1"}, "submit App --driver-cores must be >= 0"},
      {{"--driver-memory", "1000M"}, "submit App --driver-memory must be in the format like 1g"},
      {{"--driver-memory", "g"}, "submit App --driver-memory must be in the format like 1g"},
      {{"--executor-cores", "0"}, "submit App Must Specify --executor-cores"},
      {{"--executor-cores", "-2"}, "submit App --executor-cores must be >= 0"},
      {{"--executor-memory", "2gb"}, "submit App --executor-memory must be in the format like 1g"},
      {{"--num-executors", "0"}, "submit App Must Specify --num-executors"},
      {{"--num-executors", "-1"}, "submit App --num-executors must be >= 0"},
  };
  for (const auto& c : cases) {
    Args args = good;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto result = Parse(args).Valid();
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value()) << platform::GoText(c.extra);
    } else {
      ASSERT_FALSE(result.has_value()) << platform::GoText(c.extra);
      EXPECT_EQ(result.error().Message(), c.error);
    }
  }
  auto empty = Parse({"app.py"}).Valid();
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Message(), "submit App Must Specify --driver-cores");
  // Checks run in a fixed order: with the cores given, the memory is the next one reported.
  auto missing_memory = Parse({"--driver-cores", "1"}).Valid();
  EXPECT_EQ(missing_memory.error().Message(), "submit App Must Specify --driver-memory");
  // --list needs none of the submit settings, so Valid passes without them.
  EXPECT_TRUE(Parse({"--list"}).Valid().has_value());
}

}  // namespace
