#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform::process {
namespace {

std::atomic<bool> g_transfer_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "stored from a signal handler");

}  // namespace

void KeepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open returns the lowest free descriptor, which is this one. Read-only, so a write to
    // it still fails as it would have on the closed descriptor.
    int opened = ::open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

void RequestTransferStop() { g_transfer_stop.store(true); }
void ClearTransferStop() { g_transfer_stop.store(false); }
bool TransferStopRequested() { return g_transfer_stop.load(); }

}  // namespace platform::process
