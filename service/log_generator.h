// Driver logs made up on demand: line i of a run's log is a fixed text naming the run and
// the line number, so a log of any length costs no memory and tests can predict every
// line. Also the page arithmetic of a log request. Header-only for the unit tests.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace service {

// "INFO driver jr-0123456789abcdef line 000042"; `source` names the process that writes
// the log: the driver of a Spark run, the job manager of a Flink run, the head of a Ray run.
inline std::string LogLine(std::string_view run_id, std::int64_t index, std::string_view source) {
  return fmt::format("INFO {} {} line {:06}", source, run_id, index);
}

// The most lines one answer carries, whatever size was asked for: an answer is built in
// memory, and the client never asks for more than a page of 10000.
inline constexpr std::int64_t kMaxAnswerLines = 100'000;

struct LogSlice {
  std::int64_t position = 0;  // first line of the answer, the requested start even when empty
  std::int64_t count = 0;     // lines in the answer
};

// Lines [page*size + from, min(page*size + size, total)) of a log of `total` lines, at
// most kMaxAnswerLines of them. Any integers are accepted: a start before the log begins
// at line 0, and products that would overflow saturate instead.
inline std::int64_t SaturatingMul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

inline std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b < 0 ? INT64_MIN : INT64_MAX;
}

inline LogSlice SliceFor(std::int64_t page, std::int64_t size, std::int64_t from,
                         std::int64_t total) {
  std::int64_t page_start = SaturatingMul(page, size);
  std::int64_t start = std::max<std::int64_t>(0, SaturatingAdd(page_start, from));
  std::int64_t end = std::min(SaturatingAdd(page_start, size), std::max<std::int64_t>(total, 0));
  LogSlice slice;
  slice.position = start;
  if (size > 0 && end > start) slice.count = std::min(end - start, kMaxAnswerLines);
  return slice;
}

// The slice's lines joined by line feeds, without a trailing one.
inline std::string LogText(std::string_view run_id, const LogSlice& slice,
                           std::string_view source) {
  std::string text;
  if (slice.count <= 0) return text;
  text.reserve(static_cast<std::size_t>(slice.count) * (run_id.size() + 24));
  for (std::int64_t i = 0; i < slice.count; ++i) {
    if (i > 0) text += '\n';
    text += LogLine(run_id, slice.position + i, source);
  }
  return text;
}

}  // namespace service
