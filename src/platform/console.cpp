#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::console {
namespace {

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}

Sink& TestSink() {
  static Sink sink;
  return sink;
}

void Emit(std::string_view text) {
  std::lock_guard lock(Mutex());
  if (TestSink()) {
    TestSink()(text);
    return;
  }
  WriteAll(STDOUT_FILENO, text);
}

void ColouredLine(std::string_view code, std::string_view line) {
  std::string out;
  bool colour = ColorEnabled();
  if (colour) out += code;
  out += line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
  if (colour) out += "\x1b[0m";
  out += '\n';
  Emit(out);
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ColorEnabled() {
  static const bool enabled = [] {
    if (std::getenv("NO_COLOR") != nullptr) return false;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
    return ::isatty(STDOUT_FILENO) == 1;
  }();
  return enabled && !TestSink();
}

void Plain(std::string_view text) { Emit(text); }
void Green(std::string_view line) { ColouredLine("\x1b[32m", line); }
void Red(std::string_view line) { ColouredLine("\x1b[31m", line); }

void SetSinkForTest(Sink sink) {
  std::lock_guard lock(Mutex());
  TestSink() = std::move(sink);
}

}  // namespace platform::console
