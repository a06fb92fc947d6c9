#include "juicefs/client.h"

namespace juicefs {

// The literals join into one static text, so the view never dangles. Options are matched against
// the table in submit.cpp, not against this text, and a change to one needs the same change in the
// other.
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

}  // namespace juicefs
