/*
 * Holds the Spark engine's option help as one fixed text and hands out a view of it, with no
 * copying and no state.
 */
#include "spark/help.h"

namespace spark {

// The view refers to a string literal, which lives as long as the program, so callers may keep it
// without owning anything.
std::string_view SparkHelp() {
  // The compiler joins these adjacent pieces into one string, so line ends exist just where a \n
  // is written. An entry is an option line, then a tab-indented description; -f keeps both on one
  // line. A description split over two pieces carries its joining space at the end of the first,
  // as in "working " before "directory", and losing it would run the words together.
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
  // The text already ends with a line feed.
  return text;
}

}  // namespace spark
