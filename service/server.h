// The HTTP side of cumulane-service: binds the loopback address, plain or with TLS, announces
// its address on standard output, hands every request to the router and stops on SIGINT or
// SIGTERM.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "service/service_options.h"

namespace service {

class Router;

// Blocks SIGINT and SIGTERM in the calling thread and every thread it starts later, so the
// server's own waiter is the one to take them. The server does this once it is set up.
void BlockStopSignals();

// Serves until the process is told to stop; returns the exit status.
int Serve(const Options& options);

// One diagnostic line to standard error, written at once so threads do not interleave.
// Control characters in the line are written as visible escapes.
void Note(std::string_view line);
// Sends the lines of Note to `sink` instead of standard error; an empty sink restores it.
void SetNoteSinkForTest(std::function<void(std::string_view)> sink);

// What the server writes back on a connection that delivered exactly `received` and then
// ended: the same reading, limits and answers as on a socket, without one.
std::string AnswerConnection(Router& router, std::string_view received);

// The same, with the server set up once: many connections, each answered by the router given
// with it, as the fuzz targets feed them by the thousand.
class ConnectionAnswerer {
 public:
  explicit ConnectionAnswerer(Router& router);
  ~ConnectionAnswerer();
  ConnectionAnswerer(const ConnectionAnswerer&) = delete;
  ConnectionAnswerer& operator=(const ConnectionAnswerer&) = delete;

  std::string Answer(Router& router, std::string_view received);

  struct Server;  // what answers, known only where it is made

 private:
  std::unique_ptr<Server> server_;
};

}  // namespace service
