#include "platform/console.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/signals.h"

namespace platform::console {
namespace {

std::mutex& consoleMutex() {
  static std::mutex m;
  return m;
}

Sink& testSink() {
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

bool isTerminal(int fd) {
  static const bool out = ::isatty(STDOUT_FILENO) == 1;
  static const bool err = ::isatty(STDERR_FILENO) == 1;
  return fd == STDERR_FILENO ? err : out;
}

bool onTerminal() { return isTerminal(g_output_fd.load()) && !testSink(); }

// Like coreutils: output that could not be written makes the whole run a failure, however
// it would have ended otherwise.
void exitFailing() { ::_exit(1); }

// Called with the lock held. Standard error failing while standard output holds a script's
// document changes nothing a script reads: it is logged once, and the exit status stays the
// document's.
void noteFailure(int fd, int err) {
  Failure& f = failure();
  if (fd == STDERR_FILENO) {
    static bool told = false;
    if (!told && f.report) f.report(std::string("standard error: ") + std::strerror(err));
    told = true;
    return;
  }
  if (f.failed) return;
  f.failed = true;
  std::atexit(exitFailing);
  if (f.report) f.report(std::string("standard output: ") + std::strerror(err));
}

bool writeAll(int fd, std::string_view bytes) {
  signals::BlockingWrite writing;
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

// Whether a status line stands on standard error; changed only under the console's lock.
std::atomic<bool> g_status_shown{false};

// Called with the lock held, before anything else is written to the terminal.
void clearStatusLocked(int fd) {
  if (!g_status_shown.load() || !isTerminal(fd)) return;
  (void)writeAll(STDERR_FILENO, "\r\x1b[K");
  g_status_shown.store(false);
}

bool emitTo(int fd, std::string_view text) {
  std::lock_guard lock(consoleMutex());
  if (testSink()) {
    testSink()(text);
    return true;
  }
  clearStatusLocked(fd);
  if (writeAll(fd, text)) return true;
  noteFailure(fd, errno);
  return false;
}

bool emit(std::string_view text) { return emitTo(g_output_fd.load(), text); }

}  // namespace

namespace detail {

bool ColouredLine(bool green, std::string_view text, bool add_line_feed) {
  // Without a line feed to add, the text's own one ends the line, after the colour.
  if (!add_line_feed && text.ends_with('\n')) text.remove_suffix(1);
  std::string out;
  bool colour = ColorEnabled();
  if (colour) out += green ? "\x1b[32m" : "\x1b[31m";
  out += onTerminal() ? Visible(text) : std::string(text);
  if (colour) out += "\x1b[0m";
  out += '\n';
  return emit(out);
}

}  // namespace detail

namespace {

std::string visible(std::string_view text, bool keep_line_feeds, bool keep_tabs) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && !(c == '\n' && keep_line_feeds) && !(c == '\t' && keep_tabs)) || c == 0x7f) {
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

}  // namespace

std::string Visible(std::string_view text, bool keep_line_feeds) {
  return visible(text, keep_line_feeds, /*keep_tabs=*/true);
}

std::string VisibleCell(std::string_view text) {
  return visible(text, /*keep_line_feeds=*/false, /*keep_tabs=*/false);
}

bool OnTerminal() { return onTerminal(); }

bool WriteAll(int fd, std::string_view bytes) {
  if ((fd == STDOUT_FILENO || fd == STDERR_FILENO) && g_status_shown.load()) {
    std::lock_guard lock(consoleMutex());
    clearStatusLocked(fd);
    return writeAll(fd, bytes);
  }
  return writeAll(fd, bytes);
}

void ShowStatusLine(std::string_view line) {
  if (!isTerminal(STDERR_FILENO)) return;
  std::lock_guard lock(consoleMutex());
  std::string shown = "\r\x1b[K";
  shown += line;
  (void)writeAll(STDERR_FILENO, shown);
  g_status_shown.store(true);
}

void ClearStatusLine() {
  std::lock_guard lock(consoleMutex());
  clearStatusLocked(STDERR_FILENO);
}

bool ColorEnabled() {
  static const bool allowed = [] {
    if (std::getenv("NO_COLOR") != nullptr) return false;
    const char* term = std::getenv("TERM");
    return term == nullptr || std::strcmp(term, "dumb") != 0;
  }();
  return allowed && onTerminal();
}

void DivertToStandardError() { g_output_fd.store(STDERR_FILENO); }
void UseStandardOutput() { g_output_fd.store(STDOUT_FILENO); }

bool Document(std::string_view json) {
  std::string line(json);
  line += '\n';
  return emitTo(STDOUT_FILENO, line);
}

bool DocumentPiece(std::string_view bytes) { return emitTo(STDOUT_FILENO, bytes); }

// A whole text of the client's own is looked up as it is; the rest is written as given.
bool Plain(std::string_view text) {
  text = lang::Text(text);
  if (onTerminal()) return emit(Visible(text));
  return emit(text);
}
bool Raw(std::string_view text) { return emit(text); }
bool Green(std::string_view line) { return detail::ColouredLine(true, lang::Text(line), false); }
bool Red(std::string_view line) { return detail::ColouredLine(false, lang::Text(line), false); }

bool StandardOutputReaderGone() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

bool OutputFailed() {
  std::lock_guard lock(consoleMutex());
  return failure().failed;
}

void SetFailureReport(std::function<void(std::string_view reason)> report) {
  std::lock_guard lock(consoleMutex());
  failure().report = std::move(report);
}

void SetSinkForTest(Sink sink) {
  std::lock_guard lock(consoleMutex());
  testSink() = std::move(sink);
}

}  // namespace platform::console
