// Feeds arbitrary driver-log answers to the splitter (the meta record that heads the answer,
// then the text) and its page arithmetic. The input's first 16 bytes, when present, are the
// page being followed and the tail asked for (also the lines a save holds); the rest is the
// answer. Whatever meta passes the sanity check must give pages that never go back and a line
// offset within a page, and a page the save's check takes must be the one asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cli/driver_log.h"
#include "logging/log.h"
#include "platform/console.h"

namespace {

using cli::LogPageSize;
using cli::PagePosition;

void checkPosition(PagePosition at) {
  if (at.page < 0 || at.from < 0 || at.from >= LogPageSize) std::abort();
}

void checkTail(std::int64_t total, std::int64_t tail) {
  PagePosition at = cli::TailStart(total, tail);
  checkPosition(at);
  if (total < 0) return;
  if (tail >= total) {
    if (at.page != 0 || at.from != 0) std::abort();
  } else if (tail >= 0 && at.page * LogPageSize + at.from != total - tail) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    logging::SetLevel(logging::kFatal + 1);
    platform::console::SetSinkForTest([](std::string_view) {});
    return true;
  }();
  (void)quiet;

  std::int64_t page = 0;
  std::int64_t tail = 0;
  if (size >= 16) {
    std::memcpy(&page, data, 8);
    std::memcpy(&tail, data + 8, 8);
    data += 16;
    size -= 16;
  }
  checkTail(page, tail);  // any pair of figures, as a command line and an answer may give

  std::string_view answer(reinterpret_cast<const char*>(data), size);
  auto split = cli::getMetaLog(answer);
  if (!split) return 0;
  const auto& meta = split->meta;
  if (!cli::CheckMeta(meta)) return 0;

  checkTail(meta.Total, tail);
  // The tail phase's end test, on a meta the check let through.
  std::int64_t end = 0;
  if (__builtin_add_overflow(meta.Count, meta.Position, &end)) std::abort();

  PagePosition at{page < 0 ? 0 : page, 0};
  PagePosition next = cli::NextFollow(at, meta);
  checkPosition(next);
  if (next.page < at.page) std::abort();
  // The last page number has no next page to move to: it stays, from the page's start.
  bool stayed = next.page == at.page && at.page != INT64_MAX;
  if (stayed && next.from != meta.Position % LogPageSize + meta.Count) std::abort();

  // A page a save takes (with as many lines saved as the tail figure says) starts where it
  // was asked for, follows the saved lines and holds what its meta says.
  if (cli::CheckPage(at, *split, tail)) {
    std::int64_t first = 0;
    if (__builtin_mul_overflow(at.page, LogPageSize, &first) || meta.Position != first) {
      std::abort();
    }
    if (meta.Count > 0 && meta.Position != tail) std::abort();
    if (cli::LinesIn(split->text) != meta.Count) std::abort();
  }
  return 0;
}
