// What one request may cost the service: how much head and body it may send, how long it may
// take to arrive and its answer to leave, how many connections a client may hold, and how
// request text is made safe for the service's log lines.
// Header-only so the unit tests and the fuzz target reach it without a socket.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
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
// An answer leaves within this time of its first byte, or its connection is cut, so a client
// taking a byte now and then cannot hold a thread and the answer's memory. The largest answer
// (the request journal) leaves a reader on this machine in well under a second.
inline constexpr std::chrono::seconds kAnswerTime{30};
// Connections served at once, in all and from one client address, unless the command line
// says otherwise. Each has a thread of its own at once, so none waits behind slow ones; one
// client can hold half of them, so another client always finds a place.
inline constexpr std::size_t kMaxConnections = 256;
inline constexpr std::size_t kMaxConnectionsPerClient = 128;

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

// Places for up to `limit` holders at once: a place is held until the last copy of what Take
// gave goes, and the counter lives as long as any place does.
class Places {
 public:
  explicit Places(std::size_t limit) : state_(std::make_shared<State>(limit)) {}

  // A held place, or none when every place is taken.
  std::shared_ptr<const void> Take() {
    std::lock_guard lock(state_->mutex);
    if (state_->held >= state_->limit) return nullptr;
    ++state_->held;
    return std::shared_ptr<const void>(state_.get(), [state = state_](const void*) {
      std::lock_guard release(state->mutex);
      --state->held;
    });
  }

  std::size_t limit() const { return state_->limit; }

 private:
  struct State {
    explicit State(std::size_t n) : limit(n) {}
    const std::size_t limit;
    std::size_t held = 0;
    std::mutex mutex;
  };
  std::shared_ptr<State> state_;
};

// Counts the open connections, in all and per client address, and admits a new one only
// within both limits.
class ConnectionGate {
 public:
  ConnectionGate(std::size_t total, std::size_t per_client)
      : state_(std::make_shared<State>(total, per_client)) {}

  // A place for a connection from `client`, held until the returned handle goes; or why
  // there is none.
  std::expected<std::shared_ptr<const void>, std::string> Admit(const std::string& client) {
    std::lock_guard lock(state_->mutex);
    auto mine = state_->per_client_open.find(client);
    if (mine != state_->per_client_open.end() && mine->second >= state_->per_client) {
      return std::unexpected("too many connections from " + client + " (at most " +
                             std::to_string(state_->per_client) + " at once)");
    }
    if (state_->open >= state_->total) {
      return std::unexpected("too many connections (at most " + std::to_string(state_->total) +
                             " at once)");
    }
    ++state_->per_client_open[client];
    ++state_->open;
    return std::shared_ptr<const void>(state_.get(), [state = state_, client](const void*) {
      std::lock_guard release(state->mutex);
      --state->open;
      auto it = state->per_client_open.find(client);
      if (--it->second == 0) state->per_client_open.erase(it);
    });
  }

 private:
  struct State {
    State(std::size_t t, std::size_t p) : total(t), per_client(p) {}
    const std::size_t total;
    const std::size_t per_client;
    std::size_t open = 0;
    std::map<std::string, std::size_t> per_client_open;
    std::mutex mutex;
  };
  std::shared_ptr<State> state_;
};

// The text with every control character (C0 but tab, DEL and C1) written as a visible
// escape: "\x1b", "\x0a", "\u009b". A request cannot drive the terminal that shows the
// service's log, nor start a line of its own there.
inline std::string LogSafe(std::string_view text) {
  return platform::console::Visible(text, /*keep_line_feeds=*/false);
}

}  // namespace service
