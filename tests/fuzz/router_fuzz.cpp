// Feeds request sequences to a fresh router of the stand-in service: the signature check,
// the action checks, the fault switches, the actions and the admin and browser pages.
//
// The input holds up to eight requests apart at NUL bytes. Each is a first line
// "MODE METHOD TARGET", header lines "Name: value" up to an empty line, then the body. MODE
// "S" signs the request as it stands with the service's own key pair (so the fuzzer gets past
// the signature to the actions); any other mode sends it as written, which exercises the
// check itself.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_service.h"
#include "logging/log.h"
#include "platform/sigv4.h"
#include "platform/strings.h"
#include "service/router.h"
#include "support/quiet_log.h"

namespace {

constexpr std::size_t kMaxRequests = 8;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" decoded, as the HTTP library decodes paths and (with "+" as a blank) query parts.
std::string decoded(std::string_view text, bool plus_is_blank) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
        hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else if (plus_is_blank && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string_view nextLine(std::string_view& text) {
  std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  return line;
}

service::Incoming incomingOf(std::string_view text, bool& sign) {
  service::Incoming in;
  std::string_view first = nextLine(text);
  std::size_t blank1 = first.find(' ');
  std::size_t blank2 = blank1 == std::string_view::npos ? blank1 : first.find(' ', blank1 + 1);
  sign = first.substr(0, blank1) == "S";
  if (blank2 != std::string_view::npos) {
    in.method = std::string(first.substr(blank1 + 1, blank2 - blank1 - 1));
    in.target = std::string(first.substr(blank2 + 1));
  }
  std::string_view target = in.target;
  std::size_t question = target.find('?');
  in.path = decoded(target.substr(0, question), false);
  if (question != std::string_view::npos) {
    for (const auto& pair : platform::Split(target.substr(question + 1), '&')) {
      std::size_t eq = pair.find('=');
      std::string key = decoded(std::string_view(pair).substr(0, eq), true);
      std::string value =
          eq == std::string::npos ? "" : decoded(std::string_view(pair).substr(eq + 1), true);
      in.query.emplace(std::move(key), std::move(value));
    }
  }
  while (!text.empty()) {
    std::string_view line = nextLine(text);
    if (line.empty()) break;
    std::size_t colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    in.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  in.body = std::string(text);
  return in;
}

void signIn(service::Incoming& in, const service::Options& options) {
  std::erase_if(in.headers, [](const auto& header) {
    return platform::EqualFold(header.first, "Authorization") ||
           platform::EqualFold(header.first, "X-Amz-Date");
  });
  if (in.Header("Host").empty()) in.headers.emplace_back("Host", "127.0.0.1:8080");
  std::string_view target = in.target;
  std::size_t question = target.find('?');
  platform::HttpRequestToSign request{in.method, std::string(target.substr(0, question)),
                                      std::string(in.RawQuery()), in.headers, ""};
  auto headers = platform::SigV4Headers(
      request, in.body, {options.access_key_id, options.access_key_secret, options.region, "qmx"},
      std::chrono::system_clock::now());
  if (!headers) std::abort();  // the key pair is complete, so signing cannot fail
  for (auto& header : *headers) in.headers.push_back(std::move(header));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  test_support::QuietLog();
  // ROUTER_FUZZ_TRACE=1 shows each answer, to see how far a seed gets.
  static const bool trace = std::getenv("ROUTER_FUZZ_TRACE") != nullptr;

  const service::Options options = FuzzServiceOptions();
  service::Router router(options, "http://127.0.0.1:8080");
  router.Stop();  // delay faults answer at once

  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t n = 0; n < kMaxRequests && !input.empty(); ++n) {
    std::size_t nul = input.find('\0');
    bool sign = false;
    service::Incoming in = incomingOf(input.substr(0, nul), sign);
    input = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);
    if (sign) signIn(in, options);
    service::Outgoing out = router.Handle(in);
    if (out.status < 100 || out.status > 599) std::abort();
    if (trace)
      std::fprintf(stderr, "%s %s -> %d %.300s\n", in.method.c_str(), in.target.c_str(), out.status,
                   out.body.c_str());
  }
  return 0;
}
