#include "flink/flink_submit.h"

#include <gtest/gtest.h>

#include <functional>

#include "flink/flink_client.h"
#include "platform/record.h"

namespace {

using Args = std::vector<std::string>;
using Data = datas::FlinkDeploymentData;

// Scans the arguments with the engine's own scanner, as the entry does.
struct FlinkParsed {
  flink::CumulaneFlinkClient client;
  platform::Status status;
  explicit FlinkParsed(const Args& args) {
    client.InitSubmit();
    status = client.ReadWords(args);
  }
  const flink::FlinkSubmit& submit() const { return *client.Submit; }
};

struct Case {
  Args args;
  std::string error;  // empty: the scan succeeds
  std::string action;
  std::string target;
  std::int64_t max_results;
  // May be empty. Calling an empty std::function throws, so the loop tests it first.
  std::function<void(const Data&)> data;
};

// A scan that succeeds with this action, target and count; `data` checks the deployment.
Case Ok(Args args, std::string action, std::string target = "", std::int64_t max_results = 0,
        std::function<void(const Data&)> data = {}) {
  // The values are matched to Case's fields by position, so a change in the order of the fields
  // must be repeated here and in Fails.
  return {std::move(args), "", std::move(action), std::move(target), max_results, std::move(data)};
}
// A submission whose deployment `data` checks.
Case Deploys(Args args, std::function<void(const Data&)> data) {
  return Ok(std::move(args), "SUBMIT", "", 0, std::move(data));
}
Case Fails(Args args, std::string error) {
  // The action, target and count stay blank because the loop goes on to the next row once the
  // error message matches.
  return {std::move(args), std::move(error), "", "", 0, {}};
}

TEST(FlinkSubmit, ScannerEdgeCases) {
  // A value is split off at the first "=", so "--name=my=job" gives "my=job", and an option is
  // also found inside a word, as in "xyz--name=a". An option that takes a value takes the next
  // word even if that looks like an option, but "--name=" with nothing after it is unknown.
  const Case cases[] = {
      Deploys({"--name=my=job"}, [](const Data& d) { EXPECT_EQ(d.Name, "my=job"); }),
      Deploys({"xyz--name=a"}, [](const Data& d) { EXPECT_EQ(d.Name, "a"); }),
      Deploys({"--name", "--kill"}, [](const Data& d) { EXPECT_EQ(d.Name, "--kill"); }),
      Fails({"--name="}, "Unknown option: --name="),
      Fails({"--name", "a", "-help"}, "Unknown option: -help"),
      Deploys({"--conf=a.b=c", "--conf", "=x", "--conf", "x="},
              [](const Data& d) {
                // Repeated --conf options add up, while a repeated --dependencies replaces the
                // earlier list. A conf needs an "=", but either side of it may be empty.
                EXPECT_EQ(d.FlinkConf, (Args{"a.b=c", "=x", "x="}));
              }),
      Fails({"--conf", "a"}, "Invalid conf option: a"),
      Deploys({"--dependencies", "a.jar,,b.jar", "--main-args", "--x,1"},
              [](const Data& d) {
                // Splitting at commas keeps empty pieces, so "a.jar,,b.jar" gives three entries.
                EXPECT_EQ(d.Dependencies, (Args{"a.jar", "", "b.jar"}));
                EXPECT_EQ(d.MainArgs, (Args{"--x", "1"}));
              }),
      Deploys({"--dependencies", "a", "--dependencies", "b"},
              [](const Data& d) { EXPECT_EQ(d.Dependencies, Args{"b"}); }),
      Deploys({"--job-cores=-1", "--task-cores", "+2", "--num-tasks", "3"},
              [](const Data& d) {
                // The scanner takes any integer with an optional sign. It is Valid() that refuses
                // a negative count, so -1 still gets through here.
                EXPECT_EQ(d.JobCores, -1);
                EXPECT_EQ(d.TaskCores, 2);
                EXPECT_EQ(d.NumTasks, 3);
              }),
      Fails({"--job-cores", "two"}, "--job-cores, Invalid value for option: two, must int"),
      Fails({"--task-cores", "1.5"}, "--task-cores, Invalid value for option: 1.5, must int"),
      Fails({"--num-tasks", "99999999999999999999"},
            "--num-tasks, Invalid value for option: 99999999999999999999, must int"),
      // Known options of other engines pass.
      Deploys({"--name", "n", "--version"}, [](const Data& d) { EXPECT_EQ(d.Name, "n"); }),
      Deploys(
          {"--image", "img", "--upgrade-mode", "stateless", "--entry-class", "C", "--jar-uri",
           "j.jar", "--initial-save-point-path", "sp", "--job-memory", "2G", "--task-memory", "4g"},
          [](const Data& d) {
            EXPECT_EQ(d.Image, "img");
            EXPECT_EQ(d.UpgradeMode, "stateless");
            EXPECT_EQ(d.EntryClass, "C");
            EXPECT_EQ(d.JarUri, "j.jar");
            EXPECT_EQ(d.InitialSavepointPath, "sp");
            // The scan keeps the memory as typed; the change to lower case happens in Valid().
            EXPECT_EQ(d.JobMemory, "2G");
            EXPECT_EQ(d.TaskMemory, "4g");
          }),
  };
  for (const auto& c : cases) {
    FlinkParsed p(c.args);
    const std::string label = platform::GoText(c.args);
    if (c.error.empty()) {
      ASSERT_TRUE(p.status.has_value()) << label << ": " << p.status.error().Message();
    } else {
      ASSERT_FALSE(p.status.has_value()) << label;
      EXPECT_EQ(p.status.error().Message(), c.error) << label;
      continue;
    }
    EXPECT_EQ(p.submit().Action, c.action) << label;
    EXPECT_EQ(p.submit().TargetJrId, c.target) << label;
    EXPECT_EQ(p.submit().MaxResults, c.max_results) << label;
    if (c.data) c.data(p.submit().FlinkSubmitData);
  }
}

TEST(FlinkSubmit, ValidationOrderAndLowerCase) {
  // A complete set that passes Valid(). Each refusal below spoils it with extra options.
  const Args good{"--job-cores",   "1",  "--job-memory", "2G", "--task-cores", "2",
                  "--task-memory", "4g", "--num-tasks",  "3"};
  // A count of 0 is treated as not given and gets the "Must Specify" message, while a negative one
  // gets its own. Memory must be a whole number followed by a single unit letter, so "2", "g",
  // "2gb" and "2.5g" are refused.
  struct Refusal {
    Args extra;
    std::string error;
  } cases[] = {
      {{"--job-cores", "0"}, "submit App Must Specify --job-cores"},
      {{"--job-cores", "-1"}, "submit App --job-cores must be >= 0"},
      {{"--job-memory", "2gb"}, "submit App --job-memory must be in the format like 1g"},
      {{"--job-memory", "2"}, "submit App --job-memory must be in the format like 1g"},
      {{"--task-cores", "0"}, "submit App Must Specify --task-cores"},
      {{"--task-cores", "-4"}, "submit App --task-cores must be >= 0"},
      {{"--task-memory", "g"}, "submit App --task-memory must be in the format like 1g"},
      {{"--task-memory", "2.5g"}, "submit App --task-memory must be in the format like 1g"},
      {{"--num-tasks", "0"}, "submit App Must Specify --num-tasks"},
      {{"--num-tasks", "-1"}, "submit App --num-tasks must be >= 0"},
      // The first failing step decides.
      {{"--job-memory", "x", "--num-tasks", "-1"},
       "submit App --job-memory must be in the format like 1g"},
  };
  for (const auto& c : cases) {
    Args args = good;
    // The extra options go at the end because the last value of a repeated option wins: with
    // "--job-cores 1 ... --job-cores 0" the scan gives 0.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    FlinkParsed p(args);
    // The scan has to succeed, which shows that the refusal comes from Valid() and not from the
    // scanner.
    ASSERT_TRUE(p.status.has_value());
    auto valid = p.client.Valid();
    ASSERT_FALSE(valid.has_value()) << platform::GoText(c.extra);
    EXPECT_EQ(valid.error().Message(), c.error);
  }

  FlinkParsed ok(good);
  ASSERT_TRUE(ok.client.Valid().has_value());
  // Valid() changes the submission itself: "2G" was scanned and "2g" is left in it.
  EXPECT_EQ(ok.submit().FlinkSubmitData.JobMemory, "2g");
  EXPECT_EQ(ok.submit().FlinkSubmitData.TaskMemory, "4g");

  // After the first, each row adds one required option, and the error names the next one: job
  // cores, job memory, task cores, task memory.
  struct Missing {
    Args args;
    std::string error;
  } missing[] = {
      {{"--engine", "flink"}, "submit App Must Specify --job-cores"},
      {{"--job-cores", "1"}, "submit App Must Specify --job-memory"},
      {{"--job-cores", "1", "--job-memory", "1g"}, "submit App Must Specify --task-cores"},
      {{"--job-cores", "1", "--job-memory", "1g", "--task-cores", "1"},
       "submit App Must Specify --task-memory"},
  };
  for (const auto& m : missing) {
    FlinkParsed p(m.args);
    auto valid = p.client.Valid();
    ASSERT_FALSE(valid.has_value()) << platform::GoText(m.args);
    EXPECT_EQ(valid.error().Message(), m.error);
  }
  // Only a submission is checked.
  FlinkParsed listing({"--list", "--job-memory", "bad"});
  EXPECT_TRUE(listing.client.Valid().has_value());
  // The malformed memory was scanned and kept, but with the action LIST it is not checked.
  EXPECT_EQ(listing.submit().FlinkSubmitData.JobMemory, "bad");
}

}  // namespace
