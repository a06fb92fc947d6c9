#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/process.h"

namespace platform::signals {
namespace {

// The handler marks every registered channel and wakes any waiter through a pipe, which is
// all a handler may safely do.
constexpr std::size_t kMaxChannels = 8;
std::array<std::atomic<bool>, kMaxChannels> g_registered{};
std::array<std::atomic<bool>, kMaxChannels> g_pending{};
std::atomic<int> g_wake_read{-1};
std::atomic<int> g_wake_write{-1};
std::atomic<int> g_last_signal{0};
std::atomic<int> g_writing{0};
std::atomic<int> g_channels{0};
std::mutex g_actions_mutex;
// The signals whose handler the first channel put in place, and so the last one takes away:
// one the program was started with ignored (a background job of a non-interactive shell)
// stays ignored, as with any other tool.
bool g_took_interrupt = false;
bool g_took_termination = false;

// How long a console write may hold up a signal before the program ends without it.
constexpr unsigned kStalledWriteSeconds = 2;

// A write that has not returned since the signal came is a reader that is not reading: the
// loop that would take the signal never gets to, so the program ends here, as the signal asks.
extern "C" void onStalledOutput(int) {
  if (g_writing.load() > 0) ::_exit(128 + g_last_signal.load());
}

extern "C" void OnSignal(int number) {
  int saved = errno;
  g_last_signal.store(number);
  if (g_writing.load() > 0) ::alarm(kStalledWriteSeconds);
  for (std::size_t i = 0; i < kMaxChannels; ++i) {
    if (g_registered[i].load()) {
      g_pending[i].store(true);
      // The fetch in flight would hold the loop until the service answers.
      platform::process::RequestTransferStop();
    }
  }
  Wake();
  errno = saved;
}

void ensureWakePipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      g_wake_read.store(fds[0]);
      g_wake_write.store(fds[1]);
    }
  });
}

// Installs the handler unless the signal is ignored; whether it did.
bool takeUnlessIgnored(int number, const struct sigaction& action) {
  struct sigaction current {};
  if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return false;
  return ::sigaction(number, &action, nullptr) == 0;
}

}  // namespace

Channel::Channel() : slot_(kMaxChannels) {
  ensureWakePipe();
  for (std::size_t i = 0; i < kMaxChannels; ++i) {
    bool expected = false;
    if (g_registered[i].compare_exchange_strong(expected, true)) {
      slot_ = i;
      g_pending[i].store(false);
      break;
    }
  }
  std::lock_guard lock(g_actions_mutex);
  if (g_channels.fetch_add(1) > 0) return;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Once installed it stays: an alarm set for a stalled write may outlive the channel.
  action.sa_handler = onStalledOutput;
  ::sigaction(SIGALRM, &action, nullptr);
  action.sa_handler = OnSignal;
  g_took_interrupt = takeUnlessIgnored(SIGINT, action);
  g_took_termination = takeUnlessIgnored(SIGTERM, action);
}

Channel::~Channel() {
  if (slot_ < kMaxChannels) g_registered[slot_].store(false);
  platform::process::ClearTransferStop();
  // With no loop left to take them, the signals end the program again, whatever it is
  // waiting on (a printer stuck on a full pipe, say).
  std::lock_guard lock(g_actions_mutex);
  if (g_channels.fetch_sub(1) != 1) return;
  if (std::exchange(g_took_interrupt, false)) ::signal(SIGINT, SIG_DFL);
  if (std::exchange(g_took_termination, false)) ::signal(SIGTERM, SIG_DFL);
}

// After a signal has stopped the run, what is left to write (the document, the last event)
// gets the same short bound as a write the signal interrupted: the one signal a supervisor
// sends must end the program even when nobody reads its output.
BlockingWrite::BlockingWrite() {
  if (g_writing.fetch_add(1) == 0 && g_last_signal.load() != 0) ::alarm(kStalledWriteSeconds);
}
BlockingWrite::~BlockingWrite() { g_writing.fetch_sub(1); }

bool Channel::Take() { return slot_ < kMaxChannels && g_pending[slot_].exchange(false); }
bool Channel::Pending() const { return slot_ < kMaxChannels && g_pending[slot_].load(); }

void Wake() {
  int fd = g_wake_write.load();
  if (fd >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
  }
}

int LastSignal() { return g_last_signal.load(); }

void WaitUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return;
  pollfd pfd{g_wake_read.load(), POLLIN, 0};
  if (::poll(&pfd, 1, static_cast<int>(left.count()) + 1) > 0) {
    std::array<char, 64> drain{};
    while (::read(pfd.fd, drain.data(), drain.size()) > 0) {
    }
  }
}

}  // namespace platform::signals
