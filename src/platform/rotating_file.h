// A log file that moves itself aside when it would grow past a size limit and prunes its
// rotated copies by count and by the age written in their names. The log's main sink.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

struct RotatingFileOptions {
  std::string Path;
  std::int64_t MaxSize = 0;     // in SizeUnit bytes; 0 or less means 100
  std::int64_t MaxBackups = 0;  // rotated copies kept; 0 or less means 1
  std::int64_t MaxAge = 0;      // days rotated copies are kept; 0 or less means 30
  // Bytes per MaxSize unit; replaceable so tests need not write megabytes.
  std::int64_t SizeUnit = 1024 * 1024;
  // The time used for backup names and age checks; empty means the system clock.
  std::function<std::chrono::system_clock::time_point()> Clock;
  // Every write is one line: when the file does not end with a line end (a record cut short
  // by a full disk, in this run or an earlier one), one is written first, so the next record
  // starts a line of its own.
  bool Lines = false;
};

class RotatingFile {
 public:
  explicit RotatingFile(RotatingFileOptions options);
  ~RotatingFile();
  RotatingFile(const RotatingFile&) = delete;
  RotatingFile& operator=(const RotatingFile&) = delete;

  // Appends the bytes with one write, opening (mode 0600 when created) or rotating the file
  // first as needed. A failed opening is retried by the next call. When the file at the path
  // is no longer the one held (another process sharing it rotated it away), it is reopened.
  Status Write(std::string_view bytes);

  // Where the file at `path` is moved when rotated at `when`:
  // "dir/log.log" -> "dir/log-2024-08-14T10-30-00.000.log", in local time.
  static std::string BackupName(std::string_view path, std::chrono::system_clock::time_point when);

 private:
  std::chrono::system_clock::time_point now() const;
  Status openLocked();
  bool replacedLocked() const;
  bool endsMidLineLocked() const;
  Status rotateLocked();
  void pruneLocked();

  RotatingFileOptions options_;
  std::int64_t max_bytes_ = 0;
  std::mutex mutex_;
  int fd_ = -1;
  std::int64_t size_ = 0;
  bool pruned_once_ = false;
};

}  // namespace platform
