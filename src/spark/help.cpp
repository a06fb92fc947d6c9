#include "spark/help.h"

namespace spark {

std::string_view SparkHelp() {
  static constexpr std::string_view text =
      "--engine string\n\tSelect compute engine (ray, spark, flink)\n"
      "--archives string\n\tComma-separated list of archives to be extracted into the working "
      "directory of each executor\n"
      "--class string\n\tYour application's main class (for Java / Scala apps)\n"
      "--conf string\n\tArbitrary Spark configuration property\n"
      "--detail string\n\tPrint more details\n"
      "--driver-cores int\n\tNumber of cores used by the driver\n"
      "--driver-memory string\n\tMemory for driver (e.g. 1000M, 2G)\n"
      "--executor-cores int\n\tNumber of cores per executor\n"
      "--executor-memory string\n\tMemory per executor (e.g. 1000M, 2G)\n"
      "-f    Print the driver logs in real time\n"
      "--files string\n\tComma-separated list of files to be placed in the working directory of "
      "each executor\n"
      "--follow\n\tPrint the driver logs in real time\n"
      "--jars string\n\tComma-separated list of local jars to include on the driver and executor "
      "classpaths\n"
      "--kill string\n\tKill the driver specified\n"
      "--list int\n\tList job\n"
      "--version\n\tShow the latest version of the client \n"
      "--logs string\n\tPrint the driver logs\n"
      "-n int\n\tNumber of lines to show from the end of the driver log (default 200)\n"
      "--name string\n\tA name for your application\n"
      "--num-executors int\n\tNumber of executors to launch\n"
      "--packages string\n\tComma-separated list of maven coordinates of jars to include on the "
      "driver and executor classpaths\n"
      "--proxy-user string\n\tProxy user\n"
      "--py-files string\n\tComma-separated list of .zip, .egg, or .py files to place on the "
      "PYTHONPATH for Python apps\n"
      "--status string\n\tCheck the status of the driver\n"
      "--tail int\n\tNumber of lines to show from the end of the driver log (default 200)\n"
      "--detail-workspace\n\tPrint more details of workspace\n"
      "--cache-file Archive\n\tcache --archive file for application\n"
      "-help \n\tShow help\n";
  return text;
}

std::string_view FlinkHelp() {
  static constexpr std::string_view text =
      "--engine string\n\tSelect compute engine (ray, spark, flink)\n"
      "--name string\n\tA name for your application\n"
      "--conf string\n\tArbitrary flink configuration property\n"
      "--job-cores int\n\tNumber of cores used by the flink's job\n"
      "--job-memory string\n\tMemory for flink's job (e.g. 2g)\n"
      "--task-cores int\n\tNumber of cores per flink's task\n"
      "--task-memory string\n\tMemory per flink's task (e.g. 2g)\n"
      "--num-tasks int\n\tNumber of flink's task\n"
      "--dependencies string\n\tflink's Job dependencies (e.g. "
      "\"file1.jar,file2.jar,file3.jar\")\n"
      "--jar-uri string\n\tRuntime environment configuration, such as dependencies, environment "
      "variables, working directories, etc\n"
      "--entry-class string\n\tStartApplicationClass (e.g. org.apapche.flink.test)\n"
      "--main-args string\n\tRequired parameters for StartApplicationClass (e.g. "
      "\"--backend,hashmap,--error-rate,0.1,--sleep,10\")\n"
      "--initial-save-point-path string\n\tUsed to resume the Flink job from a previous state\n"
      "--image string\n\tThe image used to run the Flink job\n"
      "--upgrade-mode string\n\tDefine the state management strategy for Flink jobs during "
      "upgrade or redeployment\n"
      "--kill string\n\tKill the Job specified\n"
      "--list int\n\tList job\n"
      "--version\n\tShow the latest version of the client\n"
      "--status string\n\tCheck the status of the driver\n"
      "--detail string\n\tPrint more details\n"
      "--detail-workspace\n\tPrint more details of workspace\n"
      "--restart string\n\tRestart job\n"
      "--suspend string\n\tSuspend job\n"
      "-help \n\tShow help\n";
  return text;
}

std::string_view RayHelp() {
  static constexpr std::string_view text =
      "--engine string\n\tSelect compute engine (ray, spark, flink)\n"
      "--name string\n\tA name for your application\n"
      "--conf string\n\tArbitrary ray configuration property\n"
      "--head-cores int\n\tNumber of cores used by the head\n"
      "--head-memory string\n\tMemory for head (e.g. 2g)\n"
      "--worker-cores int\n\tNumber of cores per worker\n"
      "--worker-memory string\n\tMemory per worker (e.g. 2g)\n"
      "--worker-gpus int\n\tNumber of gpus per worker\n"
      "--entrypoint-cmd string\n\tEntrypoint command\n"
      "--entrypoint-resource string\n\tEntrypoint resource\n"
      "--runtime-env string\n\tRuntime environment\n"
      "--kill string\n\tKill the driver specified\n"
      "--list int\n\tList job\n"
      "--version\n\tShow the latest version of the client\n"
      "--status string\n\tCheck the status of the driver\n"
      "--detail string\n\tPrint more details\n"
      "--detail-workspace\n\tPrint more details of workspace\n"
      "-help \n\tShow help\n";
  return text;
}

std::string_view VelkHelp() {
  static constexpr std::string_view text =
      "--engine string\n\tSelect compute engine (velk)\n"
      "--name string\n\tA name for your velk\n"
      "--token string\n\tToken for velk\n"
      "--sub-path string\n\tSub Path for velk\n"
      "--storage-size string\n\tStorage size for velk\n"
      "--delete string\n\tKill the driver specified\n"
      "--list int\n\n"
      "-help \n\tShow help\n";
  return text;
}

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

std::string UsageText() {
  struct Block {
    std::string_view engine;
    std::string_view (*help)();
  };
  static constexpr Block kBlocks[] = {{"ray", RayHelp},
                                      {"spark", SparkHelp},
                                      {"velk", VelkHelp},
                                      {"sync", SyncHelp},
                                      {"flink", FlinkHelp}};
  std::string text = "Use \"-h, -help\" for more information about a given command\n";
  for (const Block& block : kBlocks) {
    text += "Usage: ";
    text += block.engine;
    text += " engine\nOptions:\n";
    text += block.help();
    text += '\n';
  }
  return text;
}

}  // namespace spark
