/*
 * Sends log records as UDP datagrams to a local port over one socket shared by the whole process.
 * TrackLog builds the bytes from the current log settings, then, under the connection's mutex,
 * opens the socket if none is held and sends. Failures are returned, not logged: an Errorf here
 * would lead back into TrackLog and its held mutex.
 */
#include "logging/tracklog.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>

#include "logging/log.h"

namespace logging {
namespace {

// Used only in error texts; the socket's peer is set separately through INADDR_LOOPBACK, so the
// two must agree.
constexpr std::string_view kTrackHost = "127.0.0.1";

struct Connection {
  std::mutex mutex;
  int fd = -1;  // guarded by mutex
};

Connection& connection() {
  static Connection c;
  return c;
}

std::string errnoText(int error) { return std::generic_category().message(error); }

// Opens the connected socket; the caller holds the connection's lock.
platform::Status openLocked(Connection& c, std::uint16_t port) {
  std::string address = fmt::format("{}:{}", kTrackHost, port);
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return platform::Fail(fmt::format("dial udp {}: {}", address, errnoText(errno)));
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    // Saved first, because close may overwrite errno.
    int error = errno;
    ::close(fd);
    return platform::Fail(fmt::format("dial udp {}: {}", address, errnoText(error)));
  }
  // Stored only once connected, so after a failure fd stays negative and TrackLog tries again.
  c.fd = fd;
  return {};
}

}  // namespace

std::string TrackDatagram(const Params& params, std::string_view letter, std::string_view body) {
  std::string datagram = fmt::format("[{} {}:{}:{}]: ", letter, params.WorkIpString,
                                     params.ProcessName, params.ProcessId);
  datagram.append(body);
  datagram.push_back('\0');
  return datagram;
}

platform::Status TrackLog(std::string_view letter, std::string_view body) {
  const Params& params = detail::CurrentParams();
  std::string datagram = TrackDatagram(params, letter, body);
  Connection& c = connection();
  std::lock_guard lock(c.mutex);
  if (c.fd < 0) {
    if (auto opened = openLocked(c, params.TrackLogPort); !opened) return opened;
  }
  // Never wait for a collector: a full buffer or an absent peer just loses the record.
  if (::send(c.fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
    // The socket stays open; a connected UDP socket may report here that an earlier datagram found
    // no listener.
    return platform::Fail(
        fmt::format("write udp {}:{}: {}", kTrackHost, params.TrackLogPort, errnoText(errno)));
  }
  return {};
}

namespace detail {
void ResetTrackConnection() {
  Connection& c = connection();
  std::lock_guard lock(c.mutex);
  if (c.fd >= 0) ::close(c.fd);
  // Keeps a later reset from closing a descriptor number since reused elsewhere.
  c.fd = -1;
}
}  // namespace detail

}  // namespace logging
