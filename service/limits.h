// What one request may cost the service: how much head and body it may send, how long it may
// take to arrive, and how request text is made safe for the service's log lines.
// Header-only so the unit tests and the fuzz target reach it without a socket.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace service {

// Request bodies are small JSON records, however they are framed or encoded.
inline constexpr std::size_t kMaxBodyBytes = 1 << 20;
// The bytes of a body on the wire: chunk framing and compression may add to the body, but
// never this much.
inline constexpr std::size_t kMaxWireBodyBytes = 4 * kMaxBodyBytes;
// The client sends about a dozen headers and a browser twice that.
inline constexpr std::size_t kMaxHeaders = 100;
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;
// A request arrives whole within this time of its first byte, or its connection is cut, so a
// client sending a byte now and then cannot hold a worker.
inline constexpr std::chrono::seconds kRequestTime{5};

// Follows the head of one request (the request line, the header lines, the empty line) as its
// bytes are read, and tells when it grows past the limits.
class HeadMeter {
 public:
  // Counts the bytes that belong to the head among `bytes`; after the head has ended, none do.
  std::size_t Feed(std::string_view bytes) {
    std::size_t taken = 0;
    while (taken < bytes.size() && !done_ && !over_) {
      char c = bytes[taken++];
      ++bytes_;
      if (c != '\n') {
        ++line_;
        if (c != '\r') only_cr_ = false;
        continue;
      }
      // Only a line that is exactly CR LF ends the head; any other line after the request
      // line counts as a header, even one the parser will skip.
      bool blank = line_ == 1 && only_cr_;
      if (blank && lines_ > 0) {
        done_ = true;
      } else if (++lines_ > kMaxHeaders + 1) {
        over_ = true;
      }
      line_ = 0;
      only_cr_ = true;
    }
    if (bytes_ > kMaxHeadBytes) over_ = true;
    return taken;
  }

  bool done() const { return done_; }
  bool over() const { return over_; }

 private:
  std::size_t bytes_ = 0;
  std::size_t lines_ = 0;  // complete lines, the request line among them
  std::size_t line_ = 0;   // bytes of the current line so far
  bool only_cr_ = true;
  bool done_ = false;
  bool over_ = false;
};

// The text with every control character (C0 but tab, DEL and C1) written as a visible
// escape: "\x1b", "\x0a", "\u009b". A request cannot drive the terminal that shows the
// service's log, nor start a line of its own there.
inline std::string LogSafe(std::string_view text) {
  return platform::console::Visible(text, /*keep_line_feeds=*/false);
}

}  // namespace service
