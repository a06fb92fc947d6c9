// cumulane-service under hostile or careless peers: clients that send their requests a byte
// at a time, web pages posting to the admin switches, and start files that are no regular
// files.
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

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
