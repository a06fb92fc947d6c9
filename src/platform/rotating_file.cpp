#include "platform/rotating_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

constexpr std::int64_t kDefaultMaxSize = 100;
constexpr std::int64_t kDefaultMaxAgeDays = 30;
constexpr std::int64_t kLongestAgeDays = 1'000'000;  // keeps the cutoff arithmetic in range
// "YYYY-MM-DDTHH-MM-SS.mmm"
constexpr std::size_t kStampLength = 23;

struct NameParts {
  std::string base;  // file name without its extension
  std::string ext;   // from the last dot of the file name, dot included; may be empty
};

NameParts splitName(const fs::path& path) {
  std::string name = path.filename().string();
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string errnoText(int error) { return std::generic_category().message(error); }

std::string stampOf(Clock::time_point when) {
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
  std::time_t seconds = static_cast<std::time_t>(millis.count() / 1000);
  long ms = static_cast<long>(millis.count() % 1000);
  if (ms < 0) {
    ms += 1000;
    --seconds;
  }
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}.{:03}", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     ms);
}

// Reads a stamp written by stampOf back as a local time; false for anything else.
bool parseStamp(std::string_view text, Clock::time_point& out) {
  constexpr std::string_view kShape = "dddd-dd-ddTdd-dd-dd.ddd";
  if (text.size() != kStampLength) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  auto number = [&](std::size_t at, std::size_t len) {
    int v = 0;
    for (std::size_t i = at; i < at + len; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  std::tm local{};
  local.tm_year = number(0, 4) - 1900;
  local.tm_mon = number(5, 2) - 1;
  local.tm_mday = number(8, 2);
  local.tm_hour = number(11, 2);
  local.tm_min = number(14, 2);
  local.tm_sec = number(17, 2);
  local.tm_isdst = -1;
  std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) return false;
  out = Clock::from_time_t(seconds) + std::chrono::milliseconds(number(20, 3));
  return true;
}

}  // namespace

RotatingFile::RotatingFile(RotatingFileOptions options) : options_(std::move(options)) {
  std::int64_t size = options_.MaxSize > 0 ? options_.MaxSize : kDefaultMaxSize;
  std::int64_t unit = options_.SizeUnit > 0 ? options_.SizeUnit : 1;
  max_bytes_ = size > std::numeric_limits<std::int64_t>::max() / unit
                   ? std::numeric_limits<std::int64_t>::max()
                   : size * unit;
}

RotatingFile::~RotatingFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string RotatingFile::BackupName(std::string_view path, Clock::time_point when) {
  fs::path p{std::string(path)};
  NameParts parts = splitName(p);
  p.replace_filename(parts.base + "-" + stampOf(when) + parts.ext);
  return p.string();
}

Clock::time_point RotatingFile::now() const {
  return options_.Clock ? options_.Clock() : Clock::now();
}

Status RotatingFile::Write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0 && replacedLocked()) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) {
    if (auto opened = openLocked(); !opened) return opened;
  }
  // A record larger than the limit still gets a fresh file of its own rather than being lost.
  auto length = static_cast<std::int64_t>(bytes.size());
  if (size_ > 0 && size_ + length > max_bytes_) {
    if (auto rotated = rotateLocked(); !rotated) return rotated;
  }
  std::string ended;
  if (options_.Lines && endsMidLineLocked()) {
    ended.reserve(bytes.size() + 1);
    ended.append("\n").append(bytes);
    bytes = ended;
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(fmt::format("write {}: {}", options_.Path, errnoText(errno)));
    }
    size_ += n;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Runs sharing a working directory share its log: one of them may have moved the file aside
// (and pruned it) while this one holds it open.
bool RotatingFile::replacedLocked() const {
  struct stat at_path {};
  if (::lstat(options_.Path.c_str(), &at_path) != 0) return errno == ENOENT;
  struct stat held {};
  if (::fstat(fd_, &held) != 0) return true;
  return at_path.st_dev != held.st_dev || at_path.st_ino != held.st_ino;
}

bool RotatingFile::endsMidLineLocked() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || info.st_size == 0) return false;
  char last = '\n';
  if (::pread(fd_, &last, 1, info.st_size - 1) != 1) return false;
  return last != '\n';
}

Status RotatingFile::openLocked() {
  if (!pruned_once_) {
    pruned_once_ = true;
    pruneLocked();
  }
  // Never truncate: when a rotation's rename failed, the old records must survive. Never
  // follow a link or write into anything but a plain file either: whoever can place a
  // link in the working directory would have records appended wherever it points (and
  // a FIFO would hold the open without a reader).
  // Read access only to see how the file ends; a file that allows writing alone is
  // still written.
  constexpr int kFlags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(options_.Path.c_str(), O_RDWR | kFlags, 0600);
  if (fd < 0 && errno == EACCES) fd = ::open(options_.Path.c_str(), O_WRONLY | kFlags, 0600);
  if (fd < 0) return Fail(fmt::format("open {}: {}", options_.Path, errnoText(errno)));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    return Fail(fmt::format("stat {}: {}", options_.Path, errnoText(error)));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Fail(fmt::format("open {}: not a regular file", options_.Path));
  }
  fd_ = fd;
  size_ = static_cast<std::int64_t>(info.st_size);
  return {};
}

Status RotatingFile::rotateLocked() {
  ::close(fd_);
  fd_ = -1;
  size_ = 0;
  // A failed rename leaves the file in place; reopening then keeps appending to it.
  std::rename(options_.Path.c_str(), BackupName(options_.Path, now()).c_str());
  if (auto opened = openLocked(); !opened) return opened;
  pruneLocked();
  return {};
}

void RotatingFile::pruneLocked() {
  fs::path path{options_.Path};
  NameParts parts = splitName(path);
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string prefix = parts.base + "-";

  struct Backup {
    Clock::time_point when;
    fs::path path;
  };
  std::vector<Backup> backups;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + kStampLength + parts.ext.size()) continue;
    if (!name.starts_with(prefix) || !name.ends_with(parts.ext)) continue;
    Clock::time_point when;
    if (!parseStamp(std::string_view(name).substr(prefix.size(), kStampLength), when)) continue;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    backups.push_back({when, it->path()});
  }
  std::sort(backups.begin(), backups.end(),
            [](const Backup& a, const Backup& b) { return a.when > b.when; });

  std::int64_t keep = options_.MaxBackups > 0 ? options_.MaxBackups : 1;
  std::int64_t days = options_.MaxAge > 0 ? options_.MaxAge : kDefaultMaxAgeDays;
  days = std::min<std::int64_t>(days, kLongestAgeDays);
  Clock::time_point cutoff = now() - std::chrono::hours(24) * days;
  for (std::size_t i = 0; i < backups.size(); ++i) {
    if (static_cast<std::int64_t>(i) >= keep || backups[i].when < cutoff) {
      std::error_code remove_ec;
      fs::remove(backups[i].path, remove_ec);
    }
  }
}

}  // namespace platform
