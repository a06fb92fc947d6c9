#include "juicefs-sync/client.h"

namespace juicefs_sync {

std::string_view SyncHelp() {
  static constexpr std::string_view text =
      "--engine string\n\tSelect compute engine (sync)\n"
      "--token string\n\tToken for velk\n"
      "--name string\n\tThe name for your velk\n"
      "--sub-path string\n\tSub Path for velk, example: /voice-data/\n"
      "--zo7-url string\n    ZO7 Url for to sync, example: "
      "bucket.zo7-internal.region-1.cumulane.internal/voice-data/\n"
      "--zo7-access-key string\n    ZO7 Access Key for zo7-url, default: using the access key "
      "in connection.properties\n"
      "--zo7-secret-key string\n\tZO7 Secret Key for zo7-url, default: using the secret key in "
      "connection.properties\n"
      "--to-zo7\n    Sync data from velk to zo7, default: false\n"
      "--worker-num int\n\tNumber of workers to spawn, default: 3, means 3 workers and 1 manager\n"
      "--list int\n\n"
      "-help \n\tShow help\n";
  return text;
}

}  // namespace juicefs_sync
