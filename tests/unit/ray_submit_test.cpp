#include "ray/ray_submit.h"

#include <gtest/gtest.h>

#include "platform/record.h"
#include "ray/ray_client.h"

namespace {

using Args = std::vector<std::string>;

struct RayParsed {
  platform::Status status;
  ray::RaySubmit submit;
};

RayParsed Parse(const Args& args) {
  ray::CumulaneRayClient client;
  client.InitSubmit();
  auto status = client.ReadWords(args);
  return {status, *client.Submit};
}

TEST(RayScan, FieldsAndValueForms) {
  // The first '=' ends the option's name and the rest is its value, so "--name=a=b" yields "a=b"
  // and "--conf==v" yields "=v". Without '=', the next argument is taken even if it starts with a
  // dash, as -2 does. Repeated --conf options add up in order.
  auto p =
      Parse({"--name=a=b", "--conf", "x=1", "--conf==v", "--head-cores", "-2", "--worker-gpus=1",
             "--velk-id", "fs-1", "--mount-path", "/mnt", "--high-priority=on", "--image", "img"});
  ASSERT_TRUE(p.status.has_value());
  const auto& d = p.submit.RaySubmitData;
  EXPECT_EQ(d.Name, "a=b");
  EXPECT_EQ(d.Conf, (Args{"x=1", "=v"}));
  EXPECT_EQ(d.RayHeadCores, -2);
  EXPECT_EQ(d.RayWorkerGpus, 1);
  EXPECT_EQ(d.JuiceFs, "fs-1");
  EXPECT_EQ(d.MountPath, "/mnt");
  EXPECT_TRUE(d.HighPriority);
  EXPECT_EQ(d.Image, "img");

  // "--high-priority" takes the next argument as its ignored value; last, it is not applied.
  auto last = Parse({"--name", "n", "--high-priority"});
  ASSERT_TRUE(last.status.has_value());
  EXPECT_FALSE(last.submit.RaySubmitData.HighPriority);
  EXPECT_EQ(last.submit.RaySubmitData.Name, "n");
}

TEST(RayScan, Failures) {
  struct Case {
    Args args;
    std::string error;
  } cases[] = {
      {{"--verbose"}, "Unknown option: --verbose"},
      {{"--name="}, "Unknown option: --name="},
      {{"--high-priority", "--name", "n"}, "Unknown option: n"},
      {{"--conf", "novalue"}, "Invalid conf option: novalue"},
      {{"--head-cores", "2.5"}, "--head-cores, Invalid value for option: 2.5, must int"},
      {{"--worker-cores", ""}, "--worker-cores, Invalid value for option: , must int"},
      {{"--num-workers=x"}, "--num-workers, Invalid value for option: x, must int"},
      {{"--worker-gpus", "1e3"}, "--worker-gpus, Invalid value for option: 1e3, must int"},
  };
  for (const auto& c : cases) {
    auto p = Parse(c.args);
    ASSERT_FALSE(p.status.has_value()) << platform::GoText(c.args);
    EXPECT_EQ(p.status.error().Message(), c.error);
  }
}

// A submission that passes the checks, so the error a case expects stems from the one field it
// changes.
ray::RaySubmit Submission() {
  ray::RaySubmit s;
  auto& d = s.RaySubmitData;
  d.RayHeadCores = 1;
  d.RayHeadMemory = "2g";
  d.RayWorkerCores = 2;
  d.RayWorkerMemory = "16G";
  d.RayWorkerNum = 3;
  return s;
}

TEST(RayValid, StepsInOrder) {
  struct Case {
    std::function<void(datas::RaySubmitData&)> change;
    std::string error;  // empty: passes
    // Shows how far the checks got: the head memory is rewritten from "2g" to "2Gi" once it
    // passes, so a failing head check leaves the old text and a failing worker check leaves "2Gi".
    std::string head_memory_after;
  } cases[] = {
      {[](auto&) {}, "", "2Gi"},
      {[](auto& d) { d.MountPath = "/data"; }, "", "2Gi"},
      {[](auto& d) { d.RayHeadCores = 0; }, "submit App Must Specify --head-cores", "2g"},
      {[](auto& d) { d.RayHeadCores = -2; }, "submit App --head-cores must be >= 0", "2g"},
      {[](auto& d) { d.RayHeadMemory = ""; }, "submit App Must Specify --head-memory", ""},
      {[](auto& d) { d.RayHeadMemory = "512m"; },
       "submit App --head-memory must be in the format like 1g", "512m"},
      {[](auto& d) { d.RayHeadMemory = "g"; },
       "submit App --head-memory must be in the format like 1g", "g"},
      {[](auto& d) { d.RayWorkerCores = 0; }, "submit App Must Specify --worker-cores", "2Gi"},
      {[](auto& d) { d.RayWorkerMemory = "2gb"; },
       "submit App --worker-memory must be in the format like 1g", "2Gi"},
      {[](auto& d) { d.RayWorkerNum = -1; }, "submit App --num-workers must be >= 0", "2Gi"},
      {[](auto& d) { d.MountPath = "data"; },
       "invalid value for option: --mount-path, must be a path", "2Gi"},
  };
  for (const auto& c : cases) {
    auto s = Submission();
    c.change(s.RaySubmitData);
    auto valid = s.Valid();
    if (c.error.empty()) {
      EXPECT_TRUE(valid.has_value()) << valid.error().Message();
      // The unit is accepted in either case: "16G" ends up in the same form as "2g" does.
      EXPECT_EQ(s.RaySubmitData.RayWorkerMemory, "16Gi");
    } else {
      ASSERT_FALSE(valid.has_value()) << c.error;
      EXPECT_EQ(valid.error().Message(), c.error);
    }
    EXPECT_EQ(s.RaySubmitData.RayHeadMemory, c.head_memory_after) << c.error;
  }
  // Other actions are not checked.
  ray::RaySubmit listing;
  listing.Action = "LIST";
  EXPECT_TRUE(listing.Valid().has_value());
}

TEST(RayClient, RestartAndSuspendAreRefused) {
  ray::CumulaneRayClient client;
  client.InitSubmit();
  EXPECT_EQ(client.Restart().error().Message(), "job type is temporarily not supported");
  EXPECT_EQ(client.Suspend().error().Message(), "job type is temporarily not supported");
  EXPECT_EQ(client.GetHelp(), ray::RayHelp());
}

}  // namespace
