#include "service/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/console.h"
#include "platform/strings.h"
#include "service/limits.h"
#include "service/router.h"
#include "service/transport.h"

namespace service {
namespace {

// Kept-alive connections hold a worker and delay a stop; clients here send one request.
constexpr time_t kKeepAliveSeconds = 1;
// Marks an answer whose connection was dropped on purpose, and one sent raw.
constexpr std::string_view kDroppedMark = "X-Cumulane-Dropped";
constexpr std::string_view kRawMark = "X-Cumulane-Raw";
// Threads that refuse a connection beyond the limits, at once; each lives a moment. With
// that many busy, the listener waits and new connections wait in the kernel's backlog.
constexpr std::size_t kRefusingThreads = 64;
// A refused connection gets its answer within this time, and its request is read and dropped
// for a moment after, so that closing does not reset the connection before the answer is read.
constexpr auto kRefusalTime = std::chrono::seconds(1);
constexpr auto kRefusalDrain = std::chrono::milliseconds(200);
constexpr std::string_view kUnframedMessage =
    "a POST must say how long its body is: Content-Length (0 for none) or "
    "Transfer-Encoding: chunked";

std::function<void(std::string_view)>& noteSink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

thread_local RequestContext* t_request = nullptr;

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

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Offers the library only the codings that cost little: its brotli encoder runs at the
// slowest setting, so a large answer would take many times longer compressed than plain.
// The client's own values are kept for the router, which checks signatures over them.
void withoutBrotli(httplib::Request& req, RequestContext& context) {
  auto [first, last] = req.headers.equal_range("Accept-Encoding");
  if (first == last) return;
  std::vector<std::string> original;
  std::string codings;
  for (auto it = first; it != last; ++it) {
    original.push_back(it->second);
    for (const auto& coding : platform::Split(it->second, ',')) {
      std::string_view text = trimmed(coding);
      if (!platform::EqualFold(trimmed(text.substr(0, text.find(';'))), "br")) {
        codings.append(codings.empty() ? "" : ", ").append(text);
      }
    }
  }
  req.headers.erase("Accept-Encoding");
  req.headers.emplace("Accept-Encoding", codings);
  context.accept_encoding = std::move(original);
}

// Decides what of a request's body is read. Only a POST to a path that takes a body has one
// read, as its head frames it; one that does not frame it is refused at once rather than read
// until the client leaves. A body anywhere else is never read, so never inflated, and the
// connection ends after the answer, so its bytes are not taken for the next request.
void screenBody(const httplib::Request& req, RequestContext& context) {
  context.screened = true;
  bool length = req.has_header("Content-Length");
  // As the library reads it: chunks only when the header says exactly that.
  bool chunks = platform::EqualFold(req.get_header_value("Transfer-Encoding"), "chunked");
  bool framed = length || chunks;
  auto declared = platform::ParseInt(req.get_header_value("Content-Length"));
  // Another Transfer-Encoding frames nothing: its body would run until the client leaves.
  bool carries = chunks || (length && !(declared.ok && declared.value == 0)) ||
                 (!framed && req.has_header("Transfer-Encoding"));
  bool takes =
      req.method == "POST" && std::ranges::find(kPostPaths, req.path) != std::end(kPostPaths);
  if (takes) {
    if (!framed) context.body = BodyRule::kUnframed;
  } else if (carries) {
    context.body = BodyRule::kRefused;
    context.close_after = true;
  } else {
    context.body = BodyRule::kEmpty;
  }
}

// One thread for each connection as it is accepted, so no connection waits behind slow ones
// for a worker; the gate keeps their number bounded. Beyond `limit` threads the listener
// waits.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t limit) : limit_(limit) {}

  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_ < limit_; });
    ++running_;
    lock.unlock();
    try {
      std::thread([this, fn = std::move(fn)]() mutable {
        fn();
        fn = nullptr;
        finished();
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the connection is served on the listener's own.
      fn();
      finished();
    }
  }

  // Waits for every connection to end.
  void shutdown() override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  void finished() {
    std::lock_guard lock(mutex_);
    --running_;
    changed_.notify_all();
  }

  const std::size_t limit_;
  std::size_t running_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
};

// When an answer was made, on the service's clock, as every answer's Date header says it:
// what a client's clock check reads.
std::string serviceDate(const Router& router) {
  auto now =
      std::chrono::system_clock::now() + std::chrono::seconds(router.options().clock_offset_s);
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char text[64] = {0};
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

// The HTTP library's server with the connections handled here: every request is read
// through a GuardedStream, on a plain socket or a TLS session; a connection beyond the
// limits is answered 503 without being read.
template <class Base>
class GuardedServer final : public Base {
 public:
  using Base::Base;

  // The router answers every request, and refused connections too; its options give the
  // connection limits.
  void Attach(Router& router) {
    router_ = &router;
    auto total = static_cast<std::size_t>(router.options().max_connections);
    auto per_client = static_cast<std::size_t>(router.options().max_connections_per_client);
    gate_ = std::make_unique<ConnectionGate>(total, per_client);
    this->new_task_queue = [total] { return new ConnectionThreads(total + kRefusingThreads); };
  }

  Router& Routed() { return *router_; }

  // Answers the requests of one connection with no listener. The library takes a server
  // without a listening socket for one that is stopping, and sends no streamed answer then.
  void ServeUnlisted(Transport& transport) {
    this->svr_sock_ = std::numeric_limits<socket_t>::max();
    ServeConnection(transport);
    this->svr_sock_ = INVALID_SOCKET;
  }

  // Answers the requests arriving on the transport until it ends, stays idle, or a request
  // is cut short.
  void ServeConnection(Transport& transport, const SSL* ssl = nullptr) {
    GuardedStream stream(transport);
    auto running = [this] { return this->svr_sock_ != INVALID_SOCKET; };
    auto idle = std::chrono::seconds(this->keep_alive_timeout_sec_);
    for (std::size_t left = this->keep_alive_max_count_; left > 0; --left) {
      if (!stream.Buffered() && !transport.AwaitRequest(idle, running)) break;
      RequestContext context;
      context.transport = &transport;
      t_request = &context;
      stream.BeginRequest(context);
      bool closed = false;
      bool answered = this->process_request(stream, left == 1, closed, [&](httplib::Request& req) {
        withoutBrotli(req, context);
        screenBody(req, context);
        // No partial content: many ranges of one answer would make it many times its size.
        req.ranges.clear();
        req.ssl = ssl;
      });
      t_request = nullptr;
      if (!answered || closed || context.close_after) break;
    }
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    int flags = ::fcntl(sock, F_GETFL);
    if (flags >= 0) ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);
    std::string client;
    int port = 0;
    SocketTransport(sock).Ends(client, port, /*remote=*/true);
    auto place = gate_->Admit(client);
    if (!place) Note(fmt::format("refused a connection from {}: {}", client, place.error()));
    if constexpr (std::is_base_of_v<httplib::SSLServer, Base>) {
      SSL* ssl = SSL_new(this->ssl_context());
      if (ssl != nullptr && SSL_set_fd(ssl, sock) == 1) {
        TlsTransport transport(sock, ssl);
        if (transport.Handshake(SteadyClock::now() + (place ? kRequestTime : kRefusalTime))) {
          place ? ServeConnection(transport, ssl) : refuse(transport, place.error());
          SSL_shutdown(ssl);
        }
      }
      SSL_free(ssl);
    } else {
      SocketTransport transport(sock);
      place ? ServeConnection(transport) : refuse(transport, place.error());
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
  }

  // Answers 503 without reading the request, then reads and drops what the client sends for
  // a moment, so that closing does not reset the connection before the answer is read.
  void refuse(Transport& transport, const std::string& reason) {
    Outgoing out = router_->LibraryError(503, Incoming{}, reason);
    std::string wire = fmt::format(
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: {}\r\nContent-Length: {}\r\n"
        "Retry-After: 1\r\nDate: {}\r\nConnection: close\r\n\r\n{}",
        out.content_type, out.body.size(), serviceDate(*router_), out.body);
    if (!transport.Send(wire.data(), wire.size(), SteadyClock::now() + kRefusalTime)) return;
    transport.EndSending();
    auto until = SteadyClock::now() + kRefusalDrain;
    std::array<char, 4096> dropped{};
    while (transport.Receive(dropped.data(), dropped.size(), until) > 0) {
    }
  }

  Router* router_ = nullptr;
  std::unique_ptr<ConnectionGate> gate_;
};

Incoming toIncoming(const httplib::Request& req) {
  Incoming in;
  in.method = req.method;
  in.path = req.path;
  in.target = req.target;
  in.body = req.body;
  const auto* original =
      t_request != nullptr && t_request->accept_encoding ? &*t_request->accept_encoding : nullptr;
  for (const auto& [key, value] : req.headers) {
    if (original != nullptr && platform::EqualFold(key, "Accept-Encoding")) {
      for (const auto& sent : *original) in.headers.emplace_back(key, sent);
      original = nullptr;
      continue;
    }
    in.headers.emplace_back(key, value);
  }
  for (const auto& [key, value] : req.params) in.query.emplace(key, value);  // first one wins
  return in;
}

// Sends the body and then the shared pieces, in bounded writes, each from where the last one
// ended; what the answer holds stays held until the provider goes with the response.
httplib::ContentProvider piecesProvider(const Outgoing& out) {
  struct Cursor {
    std::vector<std::shared_ptr<const std::string>> parts;
    std::shared_ptr<const void> hold;
    std::size_t index = 0;
    std::size_t at = 0;
  };
  auto cursor = std::make_shared<Cursor>();
  if (!out.body.empty()) cursor->parts.push_back(std::make_shared<const std::string>(out.body));
  cursor->parts.insert(cursor->parts.end(), out.pieces.begin(), out.pieces.end());
  cursor->hold = out.hold;
  return [cursor](std::size_t, std::size_t, httplib::DataSink& sink) {
    auto& c = *cursor;
    while (c.index < c.parts.size() && c.at == c.parts[c.index]->size()) {
      ++c.index;
      c.at = 0;
    }
    if (c.index == c.parts.size()) return false;
    const std::string& part = *c.parts[c.index];
    std::size_t n = std::min(part.size() - c.at, kSendPiece);
    if (!sink.write(part.data() + c.at, n)) return false;
    c.at += n;
    return true;
  };
}

void setDate(httplib::Response& res, const Router& router) {
  res.set_header("Date", serviceDate(router));
}

void apply(const Outgoing& out, const httplib::Request& req, httplib::Response& res) {
  if (out.drop_connection && dropConnection(req)) {
    res.status = 500;
    res.set_header(std::string(kDroppedMark), "1");  // never sent: only the log line reads it
    return;
  }
  if (!out.raw.empty() && t_request != nullptr && t_request->transport != nullptr) {
    (void)t_request->transport->Send(out.raw.data(), out.raw.size(),
                                     SteadyClock::now() + kAnswerTime);
    t_request->answered_raw = true;
    t_request->close_after = true;
    res.set_header(std::string(kRawMark), "1");  // never sent either
    return;
  }
  res.status = out.status;
  for (const auto& [name, value] : out.headers) res.set_header(name, value);
  if (t_request != nullptr && t_request->close_after) res.set_header("Connection", "close");
  if (out.pieces.empty()) {
    res.set_content(out.body, out.content_type);
    return;
  }
  res.set_content_provider(out.Size(), out.content_type, piecesProvider(out));
}

void logExchange(const httplib::Request& req, const httplib::Response& res) {
  std::string action = req.get_header_value("Action");
  if (action.empty()) action = req.get_param_value("Action");
  std::string status = res.has_header(std::string(kDroppedMark)) ? std::string("dropped")
                       : res.has_header(std::string(kRawMark))   ? std::string("raw")
                                                                 : std::to_string(res.status);
  Note(fmt::format("{} {} action={} status={}", req.method, req.path, action.empty() ? "-" : action,
                   status));
}

// The status for a request the library could not read whole: a cut names its own reason. A
// body refused where none is taken means the route does not exist for that method.
int unreadStatus(int status) {
  if (t_request == nullptr) return status;
  switch (t_request->cut) {
    case Cut::kHeadTooLarge:
      return 431;
    case Cut::kBodyTooLarge:
      return 413;
    case Cut::kTimedOut:
      return 408;
    case Cut::kBodyRefused:
      return 404;
    case Cut::kUnframed:
      return 400;
    case Cut::kNone:
      break;
  }
  return status;
}

void answerUnread(Router& router, int status, const httplib::Request& req, httplib::Response& res) {
  setDate(res, router);
  // Refused before its body rule was decided (a bad request line, header or Range): whatever
  // body it carries was never read, and must not be taken for the next request.
  if (t_request != nullptr && !t_request->screened) t_request->close_after = true;
  bool unframed = t_request != nullptr && t_request->cut == Cut::kUnframed;
  Outgoing out = router.LibraryError(unreadStatus(status), toIncoming(req),
                                     unframed ? std::string(kUnframedMessage) : std::string());
  res.status = out.status;
  res.set_content(out.body, out.content_type);
  if (t_request != nullptr && t_request->close_after) res.set_header("Connection", "close");
}

// A POST body is gathered here rather than by the library, which would store a chunked or
// compressed body of any size: the limit holds for the body as decoded.
void handlePost(Router& router, const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& reader) {
  std::string body;
  bool too_large = false;
  auto receive = [&](const char* data, std::size_t size) {
    if (size > kMaxBodyBytes - body.size()) {
      too_large = true;
      return false;
    }
    body.append(data, size);
    return true;
  };
  bool whole = req.is_multipart_form_data()
                   ? reader([](const httplib::MultipartFormData&) { return true; }, receive)
                   : reader(receive);
  if (!whole) {
    if (t_request != nullptr) t_request->close_after = true;
    int status = too_large || res.status == 413 ? 413 : 400;
    answerUnread(router, status, req, res);
    return;
  }
  Incoming in = toIncoming(req);
  in.body = std::move(body);
  apply(router.Handle(in), req, res);
  setDate(res, router);
}

template <class Server>
void configure(Server& server, Router& router) {
  server.Attach(router);
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  // The handlers ask the server for its router, so that a server set up once (routes are
  // compiled patterns, costly to make) can answer for another router later.
  auto handler = [&server](const httplib::Request& req, httplib::Response& res) {
    apply(server.Routed().Handle(toIncoming(req)), req, res);
    setDate(res, server.Routed());
  };
  auto post = [&server](const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) {
    handlePost(server.Routed(), req, res, reader);
  };
  for (auto path : kGetPaths) server.Get(std::string(path), handler);
  for (auto path : kPostPaths) server.Post(std::string(path), post);
  // Answers the library makes itself (unknown path, body too large, a request cut short)
  // get an envelope too.
  httplib::Server::HandlerWithResponse on_error = [&server](const httplib::Request& req,
                                                            httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    // A Range header the library could not read is refused before the request reaches the
    // hook that drops ranges; the ranges it read so far would cut or multiply this answer.
    const_cast<httplib::Request&>(req).ranges.clear();
    answerUnread(server.Routed(), res.status, req, res);
    return httplib::Server::HandlerResponse::Handled;
  };
  server.set_error_handler(on_error);
  server.set_exception_handler(
      [&server](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        Outgoing out = server.Routed().LibraryError(500, toIncoming(req));
        setDate(res, server.Routed());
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

using PlainServer = GuardedServer<httplib::Server>;
using TlsServer = GuardedServer<httplib::SSLServer>;

// An open regular file, closed when it goes; anything else (a FIFO, a device, a directory)
// is refused before it is read, as its reader could wait forever.
class RegularFile {
 public:
  explicit RegularFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
      problem_ = std::strerror(errno);
      return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      problem_ = "not a regular file";
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& problem() const { return problem_; }
  // A name that opens this very file again, whatever happens to its path meanwhile.
  std::string ProcPath() const { return fmt::format("/proc/self/fd/{}", fd_); }

 private:
  int fd_ = -1;
  std::string problem_;
};

// The library loads the certificate chain and key when the server is made; a file that is
// missing, unreadable or does not match leaves the server unusable.
std::unique_ptr<TlsServer> makeTlsServer(const Options& options) {
  RegularFile cert(options.tls_cert);
  RegularFile key(options.tls_key);
  for (const auto* file : {&cert, &key}) {
    if (!file->ok()) {
      Note(fmt::format("cannot use {}: {}", file == &cert ? options.tls_cert : options.tls_key,
                       file->problem()));
      return nullptr;
    }
  }
  auto server = std::make_unique<TlsServer>(cert.ProcPath().c_str(), key.ProcPath().c_str());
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

template <class Server>
int serveWith(Server& server, const Options& options) {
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

  // Until here a stop signal ends the process at once, as nothing is served yet; from here
  // on it waits for the server, and every thread started later inherits the block.
  BlockStopSignals();
  std::atomic<bool> listening_done{false};
  std::thread waiter(waitForStop, std::ref(server), std::ref(*router), std::cref(listening_done));
  platform::console::Plain(fmt::format("cumulane-service listening on {}\n", base_url));
  bool clean = server.listen_after_bind();
  listening_done = true;
  pthread_kill(waiter.native_handle(), SIGUSR1);
  waiter.join();
  return clean ? 0 : 1;
}

}  // namespace

void Note(std::string_view line) {
  std::string text = fmt::format("cumulane-service: {}\n", LogSafe(line));
  if (noteSink()) {
    noteSink()(text);
    return;
  }
  platform::console::WriteAll(STDERR_FILENO, text);
}

void SetNoteSinkForTest(std::function<void(std::string_view)> sink) {
  noteSink() = std::move(sink);
}

void BlockStopSignals() {
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int Serve(const Options& options) {
  signal(SIGPIPE, SIG_IGN);
  if (!usesTls(options)) {
    PlainServer server;
    return serveWith(server, options);
  }
  auto server = makeTlsServer(options);
  return server ? serveWith(*server, options) : 1;
}

struct ConnectionAnswerer::Server {
  virtual ~Server() = default;
};

namespace {

// The server of a ConnectionAnswerer, whose type stays within this file.
struct MemoryServer final : ConnectionAnswerer::Server {
  PlainServer plain;
};

}  // namespace

ConnectionAnswerer::ConnectionAnswerer(Router& router) : server_(std::make_unique<MemoryServer>()) {
  configure(static_cast<MemoryServer&>(*server_).plain, router);
}

ConnectionAnswerer::~ConnectionAnswerer() = default;

std::string ConnectionAnswerer::Answer(Router& router, std::string_view received) {
  PlainServer& plain = static_cast<MemoryServer&>(*server_).plain;
  plain.Attach(router);
  MemoryTransport transport(received);
  plain.ServeUnlisted(transport);
  return std::move(transport.output());
}

std::string AnswerConnection(Router& router, std::string_view received) {
  return ConnectionAnswerer(router).Answer(router, received);
}

}  // namespace service
