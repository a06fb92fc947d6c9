#include "service/server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <httplib.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/console.h"
#include "platform/strings.h"
#include "service/router.h"

namespace service {
namespace {

// Request bodies are small JSON records; anything larger is refused before it is read.
constexpr std::size_t kMaxBodyBytes = 1 << 20;
// Kept-alive connections hold a worker and delay a stop; clients here send one request.
constexpr time_t kKeepAliveSeconds = 1;
// Marks an answer whose connection was dropped on purpose.
constexpr std::string_view kDroppedMark = "X-Cumulane-Dropped";
// Enough workers that slow-answer faults and kept-alive connections do not starve others.
constexpr std::size_t kWorkers = 32;

std::string addressText(const sockaddr_storage& addr, int& port) {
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

// The HTTP library keeps the connection's socket to itself, so the socket is found by its
// two ends among this process's descriptors. Shutting it down makes the library's write of
// the answer fail and close the connection: the client receives no byte at all.
bool dropConnection(const httplib::Request& req) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    auto fd_reading = platform::ParseInt(entry.path().filename().string());
    if (!fd_reading.ok) continue;
    int fd = static_cast<int>(fd_reading.value);
    sockaddr_storage local{}, peer{};
    socklen_t local_len = sizeof local, peer_len = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) continue;
    int local_port = -1, peer_port = -1;
    addressText(local, local_port);
    std::string peer_addr = addressText(peer, peer_port);
    if (local_port == req.local_port && peer_port == req.remote_port &&
        peer_addr == req.remote_addr) {
      linger hard{.l_onoff = 1, .l_linger = 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      return ::shutdown(fd, SHUT_RDWR) == 0;
    }
  }
  return false;
}

Incoming toIncoming(const httplib::Request& req) {
  Incoming in;
  in.method = req.method;
  in.path = req.path;
  in.target = req.target;
  in.body = req.body;
  for (const auto& [key, value] : req.headers) in.headers.emplace_back(key, value);
  for (const auto& [key, value] : req.params) in.query.emplace(key, value);  // first one wins
  return in;
}

void apply(const Outgoing& out, const httplib::Request& req, httplib::Response& res) {
  if (out.drop_connection && dropConnection(req)) {
    res.status = 500;
    res.set_header(std::string(kDroppedMark), "1");  // never sent: only the log line reads it
    return;
  }
  res.status = out.status;
  res.set_content(out.body, out.content_type);
}

void logExchange(const httplib::Request& req, const httplib::Response& res) {
  std::string action = req.get_header_value("Action");
  if (action.empty()) action = req.get_param_value("Action");
  std::string status = res.has_header(std::string(kDroppedMark)) ? std::string("dropped")
                                                                 : std::to_string(res.status);
  Note(fmt::format("{} {} action={} status={}", req.method, req.path, action.empty() ? "-" : action,
                   status));
}

void configure(httplib::Server& server, Router& router) {
  server.new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(kWorkers).release(); };
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  auto handler = [&router](const httplib::Request& req, httplib::Response& res) {
    apply(router.Handle(toIncoming(req)), req, res);
  };
  for (auto path : kGetPaths) server.Get(std::string(path), handler);
  for (auto path : kPostPaths) server.Post(std::string(path), handler);
  // Answers the library makes itself (unknown path, body too large) get an envelope too.
  httplib::Server::HandlerWithResponse on_error = [&router](const httplib::Request& req,
                                                            httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    Outgoing out = router.LibraryError(res.status, toIncoming(req));
    res.status = out.status;
    res.set_content(out.body, out.content_type);
    return httplib::Server::HandlerResponse::Handled;
  };
  server.set_error_handler(on_error);
  server.set_exception_handler(
      [&router](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        Outgoing out = router.LibraryError(500, toIncoming(req));
        res.status = 500;
        res.set_content(out.body, out.content_type);
      });
  server.set_logger(logExchange);
}

bool usesTls(const Options& options) { return !options.tls_cert.empty(); }

std::string baseUrl(const Options& options, int port) {
  std::string_view scheme = usesTls(options) ? "https" : "http";
  bool v6 = options.host.find(':') != std::string::npos;
  return v6 ? fmt::format("{}://[{}]:{}", scheme, options.host, port)
            : fmt::format("{}://{}:{}", scheme, options.host, port);
}

// The library loads the certificate chain and key when the server is made; a file that is
// missing, unreadable or does not match leaves the server unusable.
std::unique_ptr<httplib::Server> makeServer(const Options& options) {
  if (!usesTls(options)) return std::make_unique<httplib::Server>();
  auto server =
      std::make_unique<httplib::SSLServer>(options.tls_cert.c_str(), options.tls_key.c_str());
  if (!server->is_valid()) {
    Note(fmt::format("cannot use the TLS certificate {} with the key {}", options.tls_cert,
                     options.tls_key));
    return nullptr;
  }
  return server;
}

// SIGINT and SIGTERM are blocked in every thread and taken by one waiter, which stops the
// server; SIGUSR1 releases the waiter when the server ended on its own.
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR1);
  return set;
}

void waitForStop(httplib::Server& server, Router& router, const std::atomic<bool>& listening_done) {
  sigset_t set = stopSignals();
  int signal_number = 0;
  sigwait(&set, &signal_number);
  if (signal_number == SIGUSR1) return;
  Note(fmt::format("stopping on signal {}", signal_number));
  router.Stop();  // slow answers of delay faults end now, so workers can be joined
  // The listener may not have started yet; stop it as soon as it has.
  while (!listening_done) {
    if (server.is_running()) {
      server.stop();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

void Note(std::string_view line) {
  std::string text = fmt::format("cumulane-service: {}\n", line);
  platform::console::WriteAll(STDERR_FILENO, text);
}

void BlockStopSignals() {
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int Serve(const Options& options) {
  signal(SIGPIPE, SIG_IGN);
  BlockStopSignals();

  auto made = makeServer(options);
  if (!made) return 1;
  httplib::Server& server = *made;
  int port = options.port;
  bool bound = port == 0 ? (port = server.bind_to_any_port(options.host)) > 0
                         : server.bind_to_port(options.host, port);
  if (!bound) {
    Note(fmt::format("cannot listen on {}:{}", options.host, options.port));
    return 1;
  }
  std::string base_url = baseUrl(options, port);
  auto router = std::make_unique<Router>(options, base_url);
  configure(server, *router);

  std::atomic<bool> listening_done{false};
  std::thread waiter(waitForStop, std::ref(server), std::ref(*router), std::cref(listening_done));
  platform::console::Plain(fmt::format("cumulane-service listening on {}\n", base_url));
  bool clean = server.listen_after_bind();
  listening_done = true;
  pthread_kill(waiter.native_handle(), SIGUSR1);
  waiter.join();
  return clean ? 0 : 1;
}

}  // namespace service
