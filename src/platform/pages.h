// Filling a large fresh buffer without a trap per page: the kernel maps a whole range at once
// where it can, which on a virtual machine costs a fraction of one fault per 4 KiB page; and a
// buffer that will be filled whole can sit on 2 MiB pages, whose first writes cost less still.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Maps writable pages for the bytes [from, from + bytes) of memory this process owns, in one
// call, before they are written. Only a hint: where the kernel cannot, nothing happens and the
// writes fault page by page as before.
void PrepareForWriting(char* from, std::size_t bytes);

// Before `n` bytes are appended to `buffer` within its capacity: maps the pages they land on,
// and a few beyond, unless `prepared` (the buffer's bytes already mapped, 0 for a new buffer)
// covers them. Few calls for a buffer filled in small appends, and little mapped unused.
void PrepareToAppend(std::string& buffer, std::size_t n, std::size_t& prepared);

// Gives the empty `buffer` room for `bytes` that are all about to be written: on a 2 MiB
// boundary, each whole 2 MiB of it on one large page where the kernel has them. Only for a
// buffer filled whole: a large page is resident as soon as one byte of it is written. The
// sanitizer builds keep their own allocator, and there this is a plain reserve.
void ReserveWhole(std::string& buffer, std::size_t bytes);

}  // namespace platform
