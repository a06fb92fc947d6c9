// A large fresh buffer that will be filled whole can sit on 2 MiB pages, whose first writes
// cost a fraction of a fault per 4 KiB page.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Gives the empty `buffer` room for `bytes` that are all about to be written: on a 2 MiB
// boundary, each whole 2 MiB of it on one large page where the kernel has them. Only for a
// buffer filled whole: a large page is resident as soon as one byte of it is written. The
// sanitizer builds keep their own allocator, and there this is a plain reserve.
void ReserveWhole(std::string& buffer, std::size_t bytes);

}  // namespace platform
