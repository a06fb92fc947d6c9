// The two ends of a connection the local service reads: where its bytes come from and go to
// (a socket, a TLS session on one, or memory), and the stream that holds each request read
// from them to the limits.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/limits.h"

namespace service {

using SteadyClock = std::chrono::steady_clock;

// Received bytes are handed to the HTTP library from a buffer of this size; shared answers go
// out in pieces of at most this size.
constexpr std::size_t kReceiveBuffer = 16 * 1024;
constexpr std::size_t kSendPiece = 64 * 1024;

// Why the request on a connection was cut short, for the answer the library then makes.
enum class Cut { kNone, kHeadTooLarge, kBodyTooLarge, kTimedOut, kBodyRefused, kUnframed };

// What of a request's body is read, decided once its head is in.
enum class BodyRule {
  kRead,      // as its head frames it
  kEmpty,     // a request that frames no body has none: nothing is waited for
  kRefused,   // a body where none is taken: never read, nor inflated
  kUnframed,  // a POST that does not say how long its body is
};

class Transport;

// What the server knows of the request a worker is reading, beyond what the library keeps.
struct RequestContext {
  Transport* transport = nullptr;  // where a raw answer goes
  bool answered_raw = false;       // the library's own answer is not sent
  Cut cut = Cut::kNone;
  BodyRule body = BodyRule::kRead;
  bool screened = false;     // its head was read whole and its body rule decided
  bool close_after = false;  // part of the body was left unread
  // The client's own Accept-Encoding values when the library was shown others.
  std::optional<std::vector<std::string>> accept_encoding;
};

inline std::string addressText(const sockaddr_storage& addr, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    port = ntohs(in.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    port = ntohs(in6.sin6_port);
  }
  return text;
}

// Where the bytes of one connection come from and go to: a socket, a TLS session on one,
// or memory.
class Transport {
 public:
  static constexpr ssize_t kLate = -2;  // nothing arrived before the deadline

  virtual ~Transport() = default;
  // Up to `size` bytes; 0 at the end of the stream, -1 on an error, kLate.
  virtual ssize_t Receive(char* data, std::size_t size, SteadyClock::time_point deadline) = 0;
  // All of the bytes before the deadline, or false.
  virtual bool Send(const char* data, std::size_t size, SteadyClock::time_point deadline) = 0;
  // Tells the client nothing more will be sent.
  virtual void EndSending() {}
  // True once the next request has begun to arrive; false when the client stays silent for
  // `idle`, leaves, or `running` turns false.
  virtual bool AwaitRequest(std::chrono::milliseconds idle,
                            const std::function<bool()>& running) = 0;
  virtual int Socket() const { return -1; }
  // The address and port of this end or, with `remote`, of the client.
  virtual void Ends(std::string& ip, int& port, bool /*remote*/) const {
    ip = "127.0.0.1";
    port = 0;
  }
};

// Waits until the descriptor is ready for `events`: 1 ready, 0 the deadline passed, -1 error.
inline int awaitReady(int fd, short events, SteadyClock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return 0;
    pollfd pfd{fd, events, 0};
    int n = ::poll(&pfd, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
    if (n > 0) return (pfd.revents & (events | POLLHUP | POLLERR)) != 0 ? 1 : -1;
    if (n < 0 && errno != EINTR) return -1;
  }
}

class SocketTransport : public Transport {
 public:
  explicit SocketTransport(int fd) : fd_(fd) {}

  ssize_t Receive(char* data, std::size_t size, SteadyClock::time_point deadline) override {
    for (;;) {
      ssize_t n = ::recv(fd_, data, size, 0);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      int ready = awaitReady(fd_, POLLIN, deadline);
      if (ready <= 0) return ready == 0 ? kLate : -1;
    }
  }

  bool Send(const char* data, std::size_t size, SteadyClock::time_point deadline) override {
    while (size > 0) {
      ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
      if (n > 0) {
        data += n;
        size -= static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
          awaitReady(fd_, POLLOUT, deadline) == 1) {
        continue;
      }
      return false;
    }
    return true;
  }

  void EndSending() override { ::shutdown(fd_, SHUT_WR); }

  bool AwaitRequest(std::chrono::milliseconds idle, const std::function<bool()>& running) override {
    auto until = SteadyClock::now() + idle;
    while (running()) {
      int ready = awaitReady(fd_, POLLIN, std::min(until, SteadyClock::now() + kPollSlice));
      if (ready != 0) return ready == 1;
      if (SteadyClock::now() >= until) return false;
    }
    return false;
  }

  int Socket() const override { return fd_; }

  void Ends(std::string& ip, int& port, bool remote) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int got = remote ? ::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len)
                     : ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port = 0;
    ip = got == 0 ? addressText(addr, port) : std::string();
  }

 protected:
  // A stop is noticed this often while a kept-alive connection is idle.
  static constexpr auto kPollSlice = std::chrono::milliseconds(50);
  int fd_;
};

class TlsTransport final : public SocketTransport {
 public:
  TlsTransport(int fd, SSL* ssl) : SocketTransport(fd), ssl_(ssl) {}

  bool Handshake(SteadyClock::time_point deadline) {
    for (;;) {
      ERR_clear_error();
      int r = SSL_accept(ssl_);
      if (r == 1) return true;
      if (!awaitSsl(r, deadline)) return false;
    }
  }

  ssize_t Receive(char* data, std::size_t size, SteadyClock::time_point deadline) override {
    for (;;) {
      ERR_clear_error();
      int n = SSL_read(ssl_, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
      if (n > 0) return n;
      if (SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN) return 0;
      if (!awaitSsl(n, deadline)) return late_ ? kLate : -1;
    }
  }

  bool Send(const char* data, std::size_t size, SteadyClock::time_point deadline) override {
    while (size > 0) {
      ERR_clear_error();
      int n = SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
      if (n > 0) {
        data += n;
        size -= static_cast<std::size_t>(n);
      } else if (!awaitSsl(n, deadline)) {
        return false;
      }
    }
    return true;
  }

  void EndSending() override {
    ERR_clear_error();
    SSL_shutdown(ssl_);
  }

  bool AwaitRequest(std::chrono::milliseconds idle, const std::function<bool()>& running) override {
    return SSL_pending(ssl_) > 0 || SocketTransport::AwaitRequest(idle, running);
  }

 private:
  // After an SSL call returned `result`: waits for what the session asked for.
  bool awaitSsl(int result, SteadyClock::time_point deadline) {
    late_ = false;
    int error = SSL_get_error(ssl_, result);
    short events = error == SSL_ERROR_WANT_READ    ? POLLIN
                   : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                   : 0;
    if (events == 0) return false;
    int ready = awaitReady(fd_, events, deadline);
    late_ = ready == 0;
    return ready == 1;
  }

  SSL* ssl_;
  bool late_ = false;
};

// The bytes of one connection held in memory, for the tests: the whole input, then its end.
class MemoryTransport final : public Transport {
 public:
  explicit MemoryTransport(std::string_view input) : input_(input) {}

  ssize_t Receive(char* data, std::size_t size, SteadyClock::time_point) override {
    std::size_t n = std::min(size, input_.size());
    std::copy_n(input_.data(), n, data);
    input_.remove_prefix(n);
    return static_cast<ssize_t>(n);
  }

  bool Send(const char* data, std::size_t size, SteadyClock::time_point) override {
    output_.append(data, size);
    return true;
  }

  bool AwaitRequest(std::chrono::milliseconds, const std::function<bool()>&) override {
    return !input_.empty();
  }

  std::string& output() { return output_; }

 private:
  std::string_view input_;
  std::string output_;
};

// The stream the HTTP library reads requests from and writes answers to. It holds each
// request to the limits: a head of bounded size, a body of bounded size on the wire (and none
// where none is read), the whole request within kRequestTime of its start, and the answer
// within kAnswerTime of its first byte.
class GuardedStream final : public httplib::Stream {
 public:
  explicit GuardedStream(Transport& transport) : transport_(transport) {}

  void BeginRequest(RequestContext& context) {
    context_ = &context;
    meter_ = HeadMeter{};
    body_bytes_ = 0;
    deadline_ = SteadyClock::now() + kRequestTime;
    answer_deadline_.reset();
  }
  bool Buffered() const { return at_ < end_; }

  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }

  ssize_t read(char* ptr, size_t size) override {
    if (context_->cut != Cut::kNone) return -1;
    switch (context_->body) {
      case BodyRule::kRead:
        break;
      case BodyRule::kEmpty:
        return 0;
      case BodyRule::kRefused:
        return cut(Cut::kBodyRefused);
      case BodyRule::kUnframed:
        return cut(Cut::kUnframed);
    }
    if (at_ == end_) {
      ssize_t n = SteadyClock::now() < deadline_
                      ? transport_.Receive(buffer_.data(), buffer_.size(), deadline_)
                      : Transport::kLate;
      if (n == Transport::kLate) return cut(Cut::kTimedOut);
      if (n <= 0) return n;
      at_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    std::size_t n = std::min(size, end_ - at_);
    std::string_view bytes(buffer_.data() + at_, n);
    std::size_t head = meter_.Feed(bytes);
    if (meter_.over()) return cut(Cut::kHeadTooLarge);
    body_bytes_ += n - head;
    if (body_bytes_ > kMaxWireBodyBytes) return cut(Cut::kBodyTooLarge);
    std::copy_n(bytes.data(), n, ptr);
    at_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (context_ != nullptr && context_->answered_raw) return static_cast<ssize_t>(size);
    if (!answer_deadline_) answer_deadline_ = SteadyClock::now() + kAnswerTime;
    return transport_.Send(ptr, size, *answer_deadline_) ? static_cast<ssize_t>(size) : -1;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    transport_.Ends(ip, port, true);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    transport_.Ends(ip, port, false);
  }
  socket_t socket() const override { return transport_.Socket(); }

 private:
  ssize_t cut(Cut why) {
    context_->cut = why;
    context_->close_after = true;
    return -1;
  }

  Transport& transport_;
  RequestContext* context_ = nullptr;
  std::array<char, kReceiveBuffer> buffer_{};
  std::size_t at_ = 0, end_ = 0;
  HeadMeter meter_;
  std::size_t body_bytes_ = 0;
  SteadyClock::time_point deadline_{};
  std::optional<SteadyClock::time_point> answer_deadline_;
};

}  // namespace service
