// The driver-log action is not part of this build yet; it fails clearly.
#include "spark/spark_client.h"

namespace spark {

platform::Status RunDriverLogs(CumulaneSparkClient&) {
  return platform::Fail("driver logs are not available in this build");
}

}  // namespace spark
