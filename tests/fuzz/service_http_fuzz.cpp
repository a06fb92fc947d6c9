// Feeds the raw bytes of one connection to the stand-in service's HTTP side, as a socket
// would deliver them: the HTTP library's parsing, the limits on heads and bodies however
// they are framed or encoded, the admin switches' guard, the router behind them, and the
// log lines the service writes about each request.
//
// Besides crashes, leaks and hangs, it stops on a log line that carries a raw control
// character, on an answer that is not HTTP or not whole (partial content, many ranges), and
// on a journal entry larger than the limits allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_service.h"
#include "logging/log.h"
#include "service/limits.h"
#include "service/router.h"
#include "service/server.h"

namespace {

// Every line ends in one line feed and holds no other control character but tab, nor a C1
// control in UTF-8.
bool safeLine(std::string_view line) {
  if (line.empty() || line.back() != '\n') return false;
  line.remove_suffix(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    auto c = static_cast<unsigned char>(line[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    if (c == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(line[i + 1]) <= 0x9f) {
      return false;
    }
  }
  return true;
}

// Every answer on the connection starts with an HTTP/1.1 status line of a real status.
bool answersAreHttp(std::string_view out) {
  if (out.empty()) return true;
  if (!out.starts_with("HTTP/1.1 ") || out.size() < 12) return false;
  int status = std::atoi(std::string(out.substr(9, 3)).c_str());
  return status >= 100 && status <= 599;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::string>* lines = [] {
    logging::SetLevel(logging::kFatal + 1);
    auto* kept = new std::vector<std::string>;
    service::SetNoteSinkForTest([kept](std::string_view line) { kept->emplace_back(line); });
    return kept;
  }();
  lines->clear();

  service::Router router(FuzzServiceOptions(), "http://127.0.0.1:8080");
  router.Stop();  // delay faults answer at once
  // Setting a server up compiles its routes; one serves every input, each with a new router.
  static auto* answerer = new service::ConnectionAnswerer(router);

  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string out = answerer->Answer(router, input);
  if (!answersAreHttp(out)) std::abort();
  // Whole answers only, whatever Range a request carries. Each of these can stand only at the
  // start of an answer or of a header line: bodies echo request text only escaped as JSON.
  if (out.starts_with("HTTP/1.1 206 ")) std::abort();
  for (std::string_view partial :
       {"\nHTTP/1.1 206 ", "\r\nContent-Type: multipart/byteranges", "\r\nContent-Range:"}) {
    if (out.find(partial) != std::string::npos) std::abort();
  }
  for (const auto& line : *lines) {
    if (!safeLine(line)) std::abort();
  }

  // The journal keeps no more of a request than the limits let in.
  service::Incoming journal;
  journal.method = "GET";
  journal.path = journal.target = "/admin/requests";
  service::Outgoing recorded = router.Handle(journal);
  if (recorded.Size() > 64 * (service::kMaxHeadBytes + service::kMaxBodyBytes)) std::abort();
  return 0;
}
