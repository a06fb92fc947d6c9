// A socket of the tests' own on a free port of 127.0.0.1, for the stand-ins the unit, end-to-end
// and fuzz tests put where a server or a collector would be.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

struct LoopbackSocket {
  int fd = -1;
  int port = 0;  // 0 when the socket could not be set up
};

// `type` is SOCK_STREAM (then listening with `backlog`) or SOCK_DGRAM, with any flags such as
// SOCK_CLOEXEC. The caller closes `fd`.
inline LoopbackSocket BindLoopback(int type, int backlog = 1) {
  LoopbackSocket out;
  out.fd = ::socket(AF_INET, type, 0);
  if (out.fd < 0) return out;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool stream = (type & 0xf) == SOCK_STREAM;
  if (::bind(out.fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      (stream && ::listen(out.fd, backlog) != 0) ||
      ::getsockname(out.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return out;
  }
  out.port = ntohs(address.sin_port);
  return out;
}

}  // namespace test_support
