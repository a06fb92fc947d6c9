/*
 * Checks that a client prepared with InitSubmit reports SUBMIT as its action and refuses Restart
 * and Suspend with the same message.
 */
#include "spark/spark_client.h"

#include <gtest/gtest.h>

namespace {

TEST(SparkClient, RestartAndSuspendAreRefused) {
  spark::CumulaneSparkClient client;
  client.InitSubmit();
  EXPECT_EQ(client.GetAction(), "SUBMIT");
  EXPECT_EQ(client.Restart().error().Message(), "job type is temporarily not supported");
  EXPECT_EQ(client.Suspend().error().Message(), "job type is temporarily not supported");
}

}  // namespace
