#include "platform/console.h"

#include <unistd.h>

#include <atomic>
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

struct Failure {
  bool failed = false;
  std::function<void(std::string_view)> report;
};

Failure& failure() {
  static Failure f;
  return f;
}

// Where the console's text goes: standard output, or standard error once standard output
// is kept for a document a script reads.
std::atomic<int> g_output_fd{STDOUT_FILENO};

bool IsTerminal(int fd) {
  static const bool out = ::isatty(STDOUT_FILENO) == 1;
  static const bool err = ::isatty(STDERR_FILENO) == 1;
  return fd == STDERR_FILENO ? err : out;
}

bool OnTerminal() { return IsTerminal(g_output_fd.load()) && !TestSink(); }

// Like coreutils: output that could not be written makes the whole run a failure, however
// it would have ended otherwise.
void ExitFailing() { ::_exit(1); }

// Called with the lock held.
void NoteFailure(int err) {
  Failure& f = failure();
  if (f.failed) return;
  f.failed = true;
  std::atexit(ExitFailing);
  if (f.report) f.report(std::strerror(err));
}

bool EmitTo(int fd, std::string_view text) {
  std::lock_guard lock(Mutex());
  if (TestSink()) {
    TestSink()(text);
    return true;
  }
  if (WriteAll(fd, text)) return true;
  NoteFailure(errno);
  return false;
}

bool Emit(std::string_view text) { return EmitTo(g_output_fd.load(), text); }

}  // namespace

namespace detail {

bool ColouredLine(bool green, std::string_view text, bool add_line_feed) {
  // Without a line feed to add, the text's own one ends the line, after the colour.
  if (!add_line_feed && text.ends_with('\n')) text.remove_suffix(1);
  std::string out;
  bool colour = ColorEnabled();
  if (colour) out += green ? "\x1b[32m" : "\x1b[31m";
  out += OnTerminal() ? Visible(text) : std::string(text);
  if (colour) out += "\x1b[0m";
  out += '\n';
  return Emit(out);
}

}  // namespace detail

std::string Visible(std::string_view text, bool keep_line_feeds) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && !(c == '\n' && keep_line_feeds) && c != '\t') || c == 0x7f) {
      out += fmt::format("\\x{:02x}", c);
    } else if (c == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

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
  static const bool allowed = [] {
    if (std::getenv("NO_COLOR") != nullptr) return false;
    const char* term = std::getenv("TERM");
    return term == nullptr || std::strcmp(term, "dumb") != 0;
  }();
  return allowed && OnTerminal();
}

void DivertToStandardError() { g_output_fd.store(STDERR_FILENO); }

bool Document(std::string_view json) {
  std::string line(json);
  line += '\n';
  return EmitTo(STDOUT_FILENO, line);
}

bool Plain(std::string_view text) {
  if (OnTerminal()) return Emit(Visible(text));
  return Emit(text);
}
bool Raw(std::string_view text) { return Emit(text); }
bool Green(std::string_view line) { return detail::ColouredLine(true, line, false); }
bool Red(std::string_view line) { return detail::ColouredLine(false, line, false); }

bool OutputFailed() {
  std::lock_guard lock(Mutex());
  return failure().failed;
}

void SetFailureReport(std::function<void(std::string_view reason)> report) {
  std::lock_guard lock(Mutex());
  failure().report = std::move(report);
}

void SetSinkForTest(Sink sink) {
  std::lock_guard lock(Mutex());
  TestSink() = std::move(sink);
}

}  // namespace platform::console
