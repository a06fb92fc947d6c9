#include "spark/spark_client.h"

#include "spark/help.h"

namespace spark {

void CumulaneSparkClient::InitSubmit() { SparkSubmit = std::make_shared<spark::SparkSubmit>(); }

platform::Status CumulaneSparkClient::ParseArgs(const std::vector<std::string>& args) {
  return ParseSparkArgs(*SparkSubmit, args);
}

platform::Status CumulaneSparkClient::Valid() { return ValidSparkSubmit(*SparkSubmit); }

std::string CumulaneSparkClient::GetAction() const { return SparkSubmit->Action; }

std::string CumulaneSparkClient::GetHelp() const { return std::string(SparkHelp()); }

platform::Status CumulaneSparkClient::Restart() {
  return platform::Fail(std::string(cumulane::kNotSupported));
}

platform::Status CumulaneSparkClient::Suspend() {
  return platform::Fail(std::string(cumulane::kNotSupported));
}

}  // namespace spark
