#include "platform/pages.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

// The sanitizers replace the allocator themselves; theirs stays.
#if defined(__SANITIZE_ADDRESS__)
#define CUMULANE_OWN_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CUMULANE_OWN_NEW 0
#endif
#endif
#ifndef CUMULANE_OWN_NEW
#define CUMULANE_OWN_NEW 1
#endif

namespace platform {
namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

// Set while ReserveWhole asks for its block; std::string allocates in the library, so the
// request cannot travel as an argument.
thread_local bool whole_block_wanted = false;

// A block of `size` bytes; with a whole block wanted, one that large pages can back. The
// advice comes before anything is written: a range with one small page mapped stays small.
// posix_memalign's block goes back through free(), like any other.
[[maybe_unused]] void* allocate(std::size_t size) {
  if (!whole_block_wanted || size < kLargePage) return std::malloc(size == 0 ? 1 : size);
  void* block = nullptr;
  if (posix_memalign(&block, kLargePage, size) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
  (void)madvise(block, size & ~(kLargePage - 1), MADV_HUGEPAGE);
#endif
  return block;
}

}  // namespace

void ReserveWhole(std::string& buffer, std::size_t bytes) {
  struct Wanted {
    Wanted() { whole_block_wanted = true; }
    ~Wanted() { whole_block_wanted = false; }  // also when the reserve throws
  } wanted;
  buffer.reserve(bytes);
}

}  // namespace platform

#if CUMULANE_OWN_NEW
// Every other form of new (arrays, nothrow) comes here in libstdc++, and every delete frees.
void* operator new(std::size_t size) {
  for (;;) {
    if (void* block = platform::allocate(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
#endif
