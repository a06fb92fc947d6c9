// The HTTP side of cumulane-service: binds the loopback address, plain or with TLS, announces
// its address on standard output, hands every request to the router and stops on SIGINT or
// SIGTERM.
#pragma once

#include "service/options.h"

namespace service {

// Blocks SIGINT and SIGTERM in the calling thread and every thread it starts later, so the
// server's own waiter is the one to take them.
void BlockStopSignals();

// Serves until the process is told to stop; returns the exit status.
int Serve(const Options& options);

// One diagnostic line to standard error, written at once so threads do not interleave.
void Note(std::string_view line);

}  // namespace service
