#include "platform/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace platform {

void PrepareForWriting(char* from, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (bytes == 0) return;
  static const auto kPage = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // The first page may hold bytes written before: populating keeps what a page holds.
  auto start = reinterpret_cast<std::uintptr_t>(from) & ~(kPage - 1);
  auto end = reinterpret_cast<std::uintptr_t>(from) + bytes;
  // Older kernels refuse the advice (EINVAL): the pages then come as they are written.
  (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
  (void)from;
  (void)bytes;
#endif
}

void PrepareToAppend(std::string& buffer, std::size_t n, std::size_t& prepared) {
  static constexpr std::size_t kAhead = 32 * 1024;
  std::size_t until = buffer.size() + n;
  if (until <= prepared) return;
  std::size_t from = std::max(prepared, buffer.size());
  until = std::min(buffer.capacity(), until + kAhead);
  if (until > from) PrepareForWriting(buffer.data() + from, until - from);
  prepared = until;
}

}  // namespace platform
