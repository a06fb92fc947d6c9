// The one action of a run: the operation its action word names, performed on the engine
// client (the driver log and the version check on the Spark client only), and the red line
// and exit status of a word that names nothing or of an action that failed.
#pragma once

#include "engine.h"

namespace cli {

// Performs the action the client's GetAction names; the exit status of the run.
int PerformAction(cumulane::CumulaneClientInterface& client);

}  // namespace cli
