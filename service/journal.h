// The requests the service received, kept so end-to-end tests can see exactly what the
// client sent; the caller masks secret values before anything is kept.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace service {

// A bounded list of what was received, oldest first; T is the recorded form.
template <class T>
class Journal {
 public:
  explicit Journal(std::size_t limit) : limit_(limit) {}

  void Add(T entry) {
    std::lock_guard lock(mutex_);
    if (entries_.size() == limit_) entries_.pop_front();
    entries_.push_back(std::move(entry));
  }

  std::vector<T> Entries() {
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  const std::size_t limit_;
  std::mutex mutex_;
  std::deque<T> entries_;
};

}  // namespace service
