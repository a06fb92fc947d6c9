// cumulane-service under hostile or careless peers: clients that send their requests a byte
// at a time or read their answers so, clients holding many connections, web pages posting to
// the admin switches, and start files that are no regular files; and what it says of itself.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using e2e::Service;
using e2e::Workspace;
using Clock = std::chrono::steady_clock;

int portOf(const std::string& endpoint) {
  return std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
}

// A connection from `from`, a loopback address of this machine; `receive_buffer`, when
// given, keeps the kernel from taking much of an answer the test does not read.
int connectTo(int port, const char* from = nullptr, int receive_buffer = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && receive_buffer > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  if (fd >= 0 && from != nullptr) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A client that never finishes its request: one more header byte every second.
struct SlowClient {
  int fd = -1;
  bool closed = false;
  std::string answer;
};

TEST(ServiceHardeningE2E, SlowClientsAreCutAndOthersServedMeanwhile) {
  Service service;
  Workspace ws;
  ws.WriteStandardConnection(service.endpoint());
  service.Admin("POST", "/admin/run",
                R"({"WorkspaceId":"ws-e2e","JobRunId":"jr-slow","State":"Running"})");

  constexpr int kSlowClients = 60;
  std::vector<SlowClient> slow(kSlowClients);
  for (auto& client : slow) {
    client.fd = connectTo(portOf(service.endpoint()));
    ASSERT_GE(client.fd, 0);
    std::string start = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    ASSERT_EQ(::send(client.fd, start.data(), start.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(start.size()));
  }
  // Trickles bytes until the service has closed every slow connection, or gives up after a
  // bound far beyond the few seconds a request may take.
  auto trickle = [&] {
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    int open = kSlowClients;
    while (open > 0 && Clock::now() < give_up) {
      for (auto& client : slow) {
        if (client.closed) continue;
        char buffer[512];
        ssize_t n;
        while ((n = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
          client.answer.append(buffer, static_cast<std::size_t>(n));
        }
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          client.closed = true;
          --open;
          continue;
        }
        ::send(client.fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  };
  std::thread trickler(trickle);

  auto r = ws.Submit({"--status", "jr-slow"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "正在执行【STATUS】操作...\nGet JobRunId: 【jr-slow】 Status: 【Running】\n");

  trickler.join();
  for (const auto& client : slow) {
    EXPECT_TRUE(client.closed);
    // A byte sent as the service closed may reset the connection before its answer is read.
    if (!client.answer.empty()) {
      EXPECT_EQ(client.answer.rfind("HTTP/1.1 408 ", 0), 0u) << client.answer;
    }
    ::close(client.fd);
  }
}

bool sendAll(int fd, const std::string& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// What arrives on the connection until the service closes it or `limit` passes.
std::string readUntilClosed(int fd, std::chrono::seconds limit = std::chrono::seconds(20)) {
  std::string got;
  const auto until = Clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    pollfd pfd{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return got;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

// The first answer on the connection, read until its head and Content-Length bytes are in.
std::string readAnswer(int fd) {
  std::string got;
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until) {
    auto head_end = got.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      auto at = got.find("Content-Length: ");
      std::size_t length = at < head_end ? std::stoul(got.substr(at + 16)) : 0;
      if (got.size() >= head_end + 4 + length) return got;
    }
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 1000) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// A connection the service has taken and is holding: one request answered, the next one
// begun and never finished.
int heldConnection(int port, const char* from) {
  int fd = connectTo(port, from);
  if (fd < 0) return -1;
  std::string answer;
  if (sendAll(fd, "GET /ui/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) answer = readAnswer(fd);
  if (!answer.starts_with("HTTP/1.1 200 ") || !sendAll(fd, "GET /ui/ HTTP/1.1\r\n")) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(ServiceHardeningE2E, ConnectionsBeyondTheCapsAreRefusedAtOnce) {
  Service service({"--max-connections", "3", "--max-connections-per-client", "2"});
  const int port = portOf(service.endpoint());
  std::vector<int> held;
  for (const char* from : {"127.0.0.1", "127.0.0.1", "127.0.0.2"}) {
    held.push_back(heldConnection(port, from));
    ASSERT_GE(held.back(), 0) << from;
  }
  struct Case {
    const char* from;
    std::string message;
  } cases[] = {
      {"127.0.0.1", "too many connections from 127.0.0.1 (at most 2 at once)"},
      {"127.0.0.3", "too many connections (at most 3 at once)"},
  };
  for (const auto& c : cases) {
    int fd = connectTo(port, c.from);
    ASSERT_GE(fd, 0);
    sendAll(fd, "GET /ui/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string answer = readUntilClosed(fd);
    ::close(fd);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << answer;
    EXPECT_NE(answer.find("\r\nRetry-After: 1\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"({"Code":503,"Message":")" + c.message + "\""), std::string::npos)
        << answer;
  }
  // A place that is given up goes to the next client.
  ::close(held.front());
  held.erase(held.begin());
  int again = -1;
  for (int i = 0; i < 50 && again < 0; ++i) {
    again = heldConnection(port, "127.0.0.3");
    if (again < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(again, 0);
  held.push_back(again);
  for (int fd : held) {
    if (fd >= 0) ::close(fd);
  }
}

// A POST that does not say how long its body is gets its answer at once, not after the time
// a request may take.
TEST(ServiceHardeningE2E, APostWithoutALengthIsRefusedAtOnce) {
  Service service;
  int fd = connectTo(portOf(service.endpoint()));
  ASSERT_GE(fd, 0);
  sendAll(fd,
          "POST /admin/fault/clear HTTP/1.1\r\nHost: 127.0.0.1\r\n"
          "Content-Type: application/json\r\n\r\n");
  std::string answer = readAnswer(fd);
  ::close(fd);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << answer;
  EXPECT_NE(answer.find("a POST must say how long its body is"), std::string::npos) << answer;
}

// Readers taking their answers a few bytes at a time hold their places only as long as an
// answer may take; then the journal serves others again.
TEST(ServiceHardeningE2E, SlowReadersAreCutAfterTheAnswerTime) {
  Service service;
  const int port = portOf(service.endpoint());
  // A journal of several megabytes: unsigned requests are refused, and recorded.
  const std::string body(64 * 1024, '<');
  for (int i = 0; i < 24; ++i) {
    int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    sendAll(fd,
            "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(readAnswer(fd).starts_with("HTTP/1.1 403 "));
    ::close(fd);
  }
  const std::string list = "GET /admin/requests HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<int> slow;
  for (int i = 0; i < 4; ++i) {
    slow.push_back(connectTo(port, nullptr, 4096));
    ASSERT_GE(slow.back(), 0);
    sendAll(slow.back(), list);
  }
  // Every place is held: the next reader is asked to come back.
  auto reader = [&] {
    int fd = connectTo(port);
    sendAll(fd, list);
    char head[16] = {};
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 20000) > 0) ::recv(fd, head, sizeof head - 1, MSG_WAITALL);
    ::close(fd);
    return std::string(head);
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(reader(), "HTTP/1.1 503 Se");
  // The slow readers take a little every second, so no single write waits long.
  const auto give_up = Clock::now() + std::chrono::seconds(90);
  std::string now = "HTTP/1.1 503 Se";
  while (now != "HTTP/1.1 200 OK" && Clock::now() < give_up) {
    for (int fd : slow) {
      char buffer[256];
      ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    now = reader();
  }
  EXPECT_EQ(now, "HTTP/1.1 200 OK");
  for (int fd : slow) ::close(fd);
}

// The help goes to standard output and explains every option; a fault for an action the
// service does not have would never fire, so it is refused at start.
// The previous-page fault answers a driver-log page with the page before it (page 0 as
// asked); a client that does not save takes it as it comes.
TEST(ServiceHardeningE2E, PreviousPageFaultServesTheEarlierPage) {
  Service service;
  Workspace ws;
  ws.WriteStandardConnection(service.endpoint());
  service.Admin("POST", "/admin/run",
                R"({"WorkspaceId":"ws-e2e","JobRunId":"jr-prev","lines":30000})");
  service.Fault("GetSparkLog", R"("mode":"previous-page")");
  auto r = ws.Submit({"--logs", "jr-prev", "-n", "0"});
  EXPECT_EQ(r.status, 0);
  const std::string head =
      "正在执行【LOGS】操作...\nPrint driver logs\n"
      R"(meta: {"count":1,"total":30000,"position":0,"page":"0","size":"1","from":"0","tail":"","version":1})"
      "\n"
      R"(meta: {"count":10000,"total":30000,"position":20000,"page":"2","size":"10000","from":"0","tail":"","version":1})"
      "\nINFO driver jr-prev line 020000\n";
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_TRUE(r.out.ends_with("INFO driver jr-prev line 029999\n\n"));
  ASSERT_EQ(service.Requests().size(), 2u);
  EXPECT_NE(service.Requests()[1].find(R"("page":"3")"), std::string::npos) << "asked for page 3";
}

TEST(ServiceHardeningE2E, HelpAndBadFaultsAtStart) {
  e2e::TempDir dir;
  auto help = e2e::RunProgram(CUMULANE_SERVICE_BIN, {"--help"}, dir.path(), {});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("usage: cumulane-service --listen HOST:PORT")) << help.out;
  EXPECT_NE(help.out.find("\n  --max-connections-per-client N  "), std::string::npos);
  EXPECT_NE(help.out.find("\nAdmin switches "), std::string::npos) << help.out;

  auto bad =
      e2e::RunProgram(CUMULANE_SERVICE_BIN,
                      {"--listen", "127.0.0.1:0", "--access-key-id", "AK", "--access-key-secret",
                       "S", "--region", "r", "--fault", "GetJobRn=close"},
                      dir.path(), {}, std::chrono::seconds(30));
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(
      bad.err.starts_with("cumulane-service: --fault: unknown action \"GetJobRn\" (an "
                          "API action, or * for every action)\nusage: cumulane-service"))
      << bad.err;
  EXPECT_EQ(bad.out, "");
}

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// What a web page can make a browser send: a simple cross-site POST needs no preflight.
TEST(ServiceHardeningE2E, WebPagesCannotUseTheAdminSwitches) {
  Service service;
  struct Case {
    std::vector<std::string> headers;
    long status;
  } cases[] = {
      {{"Content-Type: text/plain"}, 415},
      {{"Content-Type: application/json", "Origin: https://evil.example"}, 403},
      {{"Content-Type: application/json", "Host: evil.example"}, 403},
  };
  for (const auto& c : cases) {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const auto& h : c.headers) headers = curl_slist_append(headers, h.c_str());
    std::string url = service.endpoint() + "/admin/fault";
    std::string body = R"({"action":"GetJobRun","mode":"code","code":5001})";
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    EXPECT_EQ(status, c.status) << c.headers.back() << ": " << answer;
  }
  Workspace ws;
  ws.WriteStandardConnection(service.endpoint());
  auto r = ws.Submit({"--status", "none"});
  EXPECT_EQ(r.out.find("5001"), std::string::npos) << r.out;
}

// Opening a FIFO for reading waits for a writer that never comes; the service must refuse
// it at once instead of hanging deaf to signals.
TEST(ServiceHardeningE2E, StartFilesMustBeRegularFiles) {
  e2e::TempDir dir;
  auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto plain = dir.path() / "plain.pem";
  e2e::WriteFile(plain, "not a certificate\n");
  auto conf = dir.path() / "conf";
  std::filesystem::create_directory(conf);
  ASSERT_EQ(::mkfifo((conf / "connection.properties").c_str(), 0600), 0);

  const std::vector<std::string> base = {"--listen", "127.0.0.1:0"};
  const std::vector<std::string> keys = {"--access-key-id", "AK", "--access-key-secret", "S",
                                         "--region",        "r"};
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--tls-cert", fifo.string(), "--tls-key", plain.string()},
       1,
       "cumulane-service: cannot use " + fifo.string() + ": not a regular file\n"},
      {{"--tls-cert", plain.string(), "--tls-key", fifo.string()},
       1,
       "cumulane-service: cannot use " + fifo.string() + ": not a regular file\n"},
      {{"--tls-cert", dir.path().string(), "--tls-key", plain.string()},
       1,
       "cumulane-service: cannot use " + dir.path().string() + ": not a regular file\n"},
      {{"--conf-dir", conf.string()},
       2,
       "cumulane-service: cannot read " + (conf / "connection.properties").string() +
           ": not a regular file\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = base;
    if (c.args.front() != "--conf-dir") args.insert(args.end(), keys.begin(), keys.end());
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = e2e::RunProgram(CUMULANE_SERVICE_BIN, args, dir.path(), {}, std::chrono::seconds(30));
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
