// The requests the service received, kept so end-to-end tests can see exactly what the
// client sent; the caller masks secret values before anything is kept.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace service {

// A list of what was received, oldest first, bounded both in entries and in bytes: the
// oldest entries go first. T is the recorded form; its Bytes() is what one entry costs.
template <class T>
class Journal {
 public:
  Journal(std::size_t limit, std::size_t byte_limit) : limit_(limit), byte_limit_(byte_limit) {}

  void Add(T entry) {
    std::lock_guard lock(mutex_);
    std::size_t cost = entry.Bytes();
    if (cost > byte_limit_ || limit_ == 0) return;
    while (!entries_.empty() && (entries_.size() >= limit_ || bytes_ + cost > byte_limit_)) {
      bytes_ -= entries_.front().Bytes();
      entries_.pop_front();
    }
    bytes_ += cost;
    entries_.push_back(std::move(entry));
  }

  std::vector<T> Entries() {
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    bytes_ = 0;
  }

 private:
  const std::size_t limit_;
  const std::size_t byte_limit_;
  std::size_t bytes_ = 0;
  std::mutex mutex_;
  std::deque<T> entries_;
};

}  // namespace service
