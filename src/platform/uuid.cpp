/*
 * Draws sixteen random bytes from getrandom, overwrites the bits that mark version and variant,
 * and prints the result as hyphenated hex; a failing random source is returned as an error.
 */
#include "platform/uuid.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace platform {

Result<std::string> NewUuid() {
  // Straight from the kernel's random source: no library generator to start up first.
  std::array<unsigned char, 16> b{};
  std::size_t filled = 0;
  while (filled < b.size()) {
    ssize_t n = ::getrandom(b.data() + filled, b.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(fmt::format("no secure random bytes for the request identifier: {}",
                              std::strerror(errno)));
    }
    // getrandom may deliver fewer bytes than asked, so the next call continues behind those
    // already in.
    filled += static_cast<std::size_t>(n);
  }
  // For example, 0xff becomes 0x4f.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  std::string hex;
  hex.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) hex += '-';
    hex += fmt::format("{:02x}", b[i]);
  }
  return hex;
}

}  // namespace platform
