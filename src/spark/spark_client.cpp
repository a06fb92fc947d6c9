/*
 * Plugs the Spark parser, help text and driver-log action into the shared engine client, whose
 * template is instantiated here for SparkSubmit.
 */
#include "spark/spark_client.h"

#include "spark/help.h"

namespace spark {

CumulaneSparkClient::CumulaneSparkClient() : EngineClient(SparkHelp()) {}

platform::Status CumulaneSparkClient::ParseArgs(const std::vector<std::string>& args) {
  return ParseSparkArgs(*Submit, args, Script, Lists);
}

std::optional<platform::Status> CumulaneSparkClient::DriverLogs() { return RunDriverLogs(*this); }

}  // namespace spark

template class cli::EngineClient<spark::SparkSubmit>;
