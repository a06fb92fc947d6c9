// Feeds arbitrary text to the settings loader: the connection file's TOML reader with its
// nesting check, the appversion file's first token, and the reading of an endpoint or proxy
// address. Whatever loads must hold no control character in a value that becomes a request
// header, a token is never blank or empty, and an address read has a host and a real port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "logging/log.h"
#include "support/quiet_log.h"
#include "utils/settings.h"
#include "utils/util.h"

namespace {

bool headerSafe(std::string_view value) {
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') return false;
  }
  return true;
}

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  test_support::QuietLog();
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto connection = utils::DecodeConnection(text)) {
    if (!headerSafe(connection->AccessKeyId) || !headerSafe(connection->Region) ||
        !headerSafe(connection->Endpoint)) {
      std::abort();
    }
    (void)connection->String();
  }

  if (auto token = utils::FirstToken(text)) {
    if (token->empty() || text.find(*token) == std::string_view::npos) std::abort();
    for (char c : *token) {
      if (blank(c)) std::abort();
    }
  }
  if (auto parts = utils::SplitEndpoint(text)) {
    if (parts->host.empty() || parts->port < 1 || parts->port > 65535) std::abort();
  }
  if (utils::MaskUserinfo(text).size() > text.size() + 4) std::abort();
  return 0;
}
