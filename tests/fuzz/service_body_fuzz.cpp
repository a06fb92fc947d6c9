// Builds one request from the input's choices and feeds it, with a plain request behind it,
// to the stand-in service's HTTP side as one connection: a method and a path (ones that take
// a body and ones that do not), how the body is framed (a length, chunks, both or neither),
// how it is coded (plain, gzip, deflate or brotli named over real or made-up bytes, and
// bodies that inflate to just within, just beyond and far beyond the limit), and a Range
// header of any shape.
//
// Besides crashes, leaks and hangs, it stops when the service sends partial content or many
// ranges, when a body where none is taken is read (the request behind it is answered), when
// an unframed POST is not refused, when a body beyond the limit is not refused with 413, and
// when the answers grow past what the requests could make.
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_service.h"
#include "logging/log.h"
#include "service/limits.h"
#include "service/router.h"
#include "service/server.h"
#include "support/gzip.h"

namespace {

// Takes choices from the front of the input; zeros once it runs out.
class Choices {
 public:
  explicit Choices(std::string_view input) : input_(input) {}

  std::size_t Pick(std::size_t count) {
    if (input_.empty()) return 0;
    auto byte = static_cast<unsigned char>(input_.front());
    input_.remove_prefix(1);
    return byte % count;
  }

  // Up to `max` bytes, their number taken first.
  std::string Text(std::size_t max) {
    std::size_t n = input_.empty() ? 0 : Pick(max + 1);
    n = std::min(n, input_.size());
    std::string text(input_.substr(0, n));
    input_.remove_prefix(n);
    return text;
  }

 private:
  std::string_view input_;
};

using test_support::gzipped;

// Bodies that inflate to exactly the limit, one byte beyond it, and far beyond it; compressed
// once, as compressing megabytes on every input would leave little time for the rest.
struct Bomb {
  std::size_t inflated;
  std::string compressed;
};
const std::vector<Bomb>& bombs() {
  static const std::vector<Bomb> made = [] {
    std::vector<Bomb> out;
    for (std::size_t n : {service::kMaxBodyBytes, service::kMaxBodyBytes + 1,
                          std::size_t{8} * service::kMaxBodyBytes}) {
      out.push_back({n, gzipped(std::string(n, ' '))});
    }
    return out;
  }();
  return made;
}

std::string chunked(std::string_view body, std::size_t piece) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += piece) {
    std::string_view part = body.substr(at, piece);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size;
    out.append(part);
    out += "\r\n";
  }
  return out + "0\r\n\r\n";
}

constexpr std::string_view kMethods[] = {"POST", "PUT", "PATCH", "DELETE", "PRI", "GET", "HEAD"};
constexpr std::string_view kPaths[] = {
    "/",        "/admin/fault", "/admin/clock",       "/admin/requests", "/ui/",
    "/ui/jr-1", "/nothing",     "/admin/fault/clear", "/admin/run"};
constexpr std::string_view kCodings[] = {"", "gzip", "deflate", "br", "gzip, gzip"};

bool takesBody(std::string_view method, std::string_view path) {
  if (method != "POST") return false;
  for (auto taken : service::kPostPaths) {
    if (taken == path) return true;
  }
  return false;
}

std::size_t answersIn(std::string_view out) {
  std::size_t count = 0;
  for (auto at = out.find("HTTP/1.1 "); at != std::string_view::npos;
       at = out.find("HTTP/1.1 ", at + 1)) {
    ++count;
  }
  return count;
}

int firstStatus(std::string_view out) {
  if (!out.starts_with("HTTP/1.1 ") || out.size() < 12) return 0;
  return std::atoi(std::string(out.substr(9, 3)).c_str());
}

// One request as the input chose it, and what the service must make of it.
struct Request {
  std::string wire;  // the request and, behind it, a plain GET of the journal
  bool takes = false;
  bool framed = false;
  bool carries = false;
  bool plain = false;       // no Content-Encoding
  std::size_t decoded = 0;  // the body's size once decoded, when the coding is real
};

std::string rangeHeader(Choices& pick) {
  std::size_t kind = pick.Pick(4);  // 0 none, 1 given text, 2 many whole ranges, 3 both
  std::size_t count = pick.Pick(256) * 12;
  std::string text = pick.Text(200);
  if (kind == 0) return {};
  std::string range = kind == 1 ? text : "bytes=0-";
  if (kind >= 2) {
    for (std::size_t i = 0; i < count; ++i) range += ",0-";
  }
  if (kind == 3) range += "," + text;
  // A line break in the value would end the header; the library takes only one line.
  std::erase_if(range, [](char c) { return c == '\r' || c == '\n'; });
  return "Range: " + range + "\r\n";
}

Request build(Choices& pick) {
  std::string_view method = kMethods[pick.Pick(std::size(kMethods))];
  std::string_view path = kPaths[pick.Pick(std::size(kPaths))];
  std::size_t framing = pick.Pick(4);  // 0 length, 1 chunks, 2 both, 3 neither
  std::string_view coding = kCodings[pick.Pick(std::size(kCodings))];
  std::size_t source = pick.Pick(4);  // 0 raw text, 1 that text gzipped, 2 a bomb, 3 none
  const Bomb& bomb = bombs()[pick.Pick(bombs().size())];
  std::size_t piece = 1 + pick.Pick(256) * 256;
  std::string range = rangeHeader(pick);
  std::string text = pick.Text(4096);

  Request r;
  std::string body = source == 0   ? text
                     : source == 1 ? gzipped(text)
                     : source == 2 ? bomb.compressed
                                   : "";
  bool real_coding = coding == "gzip" || coding == "deflate";
  r.plain = coding.empty();
  r.decoded = r.plain        ? body.size()
              : !real_coding ? 0
              : source == 1  ? text.size()
              : source == 2  ? bomb.inflated
                             : 0;
  r.takes = takesBody(method, path);
  r.framed = framing != 3;
  r.carries = !body.empty() && r.framed;

  r.wire = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\n";
  r.wire += "Host: 127.0.0.1\r\nContent-Type: application/json\r\n" + range;
  if (!r.plain) r.wire += "Content-Encoding: " + std::string(coding) + "\r\n";
  if (framing == 0 || framing == 2)
    r.wire += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (framing == 1 || framing == 2) r.wire += "Transfer-Encoding: chunked\r\n";
  r.wire += "\r\n" + (framing == 1 || framing == 2 ? chunked(body, piece) : body);
  r.wire += "GET /admin/requests HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  return r;
}

// Stops the run when the answers break a rule the request is held to.
void check(const Request& r, const std::string& out) {
  // Whole answers only.
  if (out.starts_with("HTTP/1.1 206 ")) std::abort();
  for (std::string_view partial :
       {"\nHTTP/1.1 206 ", "\r\nContent-Type: multipart/byteranges", "\r\nContent-Range:"}) {
    if (out.find(partial) != std::string::npos) std::abort();
  }
  // Two answers at most, each far smaller than the limits on what came in.
  if (out.size() > 2 * (service::kMaxHeadBytes + 6 * service::kMaxBodyBytes)) std::abort();

  // A head the library cannot read (a Range line beyond its length, a Range it cannot parse)
  // is refused before anything else, as is a body it cannot decode; a body left unread is
  // never taken for a request.
  const int status = firstStatus(out);
  if (status == 416 || status == 431 ||
      (status == 400 && out.find(R"("Message":"bad request")") != std::string::npos)) {
    if (r.carries && answersIn(out) != 1) std::abort();
    return;
  }
  if (!r.takes) {
    // A body where none is taken is never read: nothing behind it is answered.
    if (r.carries && answersIn(out) != 1) std::abort();
    return;
  }
  if (!r.framed) {
    // An unframed POST is refused at once, and its connection ends.
    if (status != 400 || answersIn(out) != 1) std::abort();
    return;
  }
  if (r.decoded > service::kMaxBodyBytes && status != 413) std::abort();
  if (r.plain && r.decoded <= service::kMaxBodyBytes && status == 413) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    logging::SetLevel(logging::kFatal + 1);
    service::SetNoteSinkForTest([](std::string_view) {});
    return true;
  }();
  (void)quiet;

  Choices pick(std::string_view(reinterpret_cast<const char*>(data), size));
  Request request = build(pick);
  service::Router router(FuzzServiceOptions(), "http://127.0.0.1:8080");
  router.Stop();
  // Setting a server up compiles its routes; one serves every input, each with a new router.
  static auto* answerer = new service::ConnectionAnswerer(router);
  std::string out = answerer->Answer(router, request.wire);
  // SERVICE_BODY_FUZZ_TRACE=1 shows each request and its answers, to see why one was stopped.
  static const bool trace = std::getenv("SERVICE_BODY_FUZZ_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "%.2000s\n=>\n%.2000s\n", request.wire.c_str(), out.c_str());
  check(request, out);
  return 0;
}
