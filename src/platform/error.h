// Errors as values: every fallible operation returns std::expected<T, Error> and
// nothing is thrown across modules. An Error is the message the user finally sees.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace platform {

// What a caller that may try again needs to know of a failure: most are final; a transient
// one (a dropped connection, a busy service, an answer cut short) may pass if asked again; a
// deadline one means the run's time limit was reached; a dry one means a request was shown
// instead of sent, as asked.
enum class ErrorKind { kFinal, kTransient, kDeadline, kDryRun };

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::kFinal)
      : message_(std::move(message)), kind_(kind) {}

  const std::string& Message() const { return message_; }
  ErrorKind Kind() const { return kind_; }

  // A request that went out whole and got no answer: the peer may have acted on it, so a
  // caller that cannot ask again safely must say that the outcome is unknown.
  Error& SentWithoutAnswer() {
    sent_without_answer_ = true;
    return *this;
  }
  bool WasSentWithoutAnswer() const { return sent_without_answer_; }

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::kFinal;
  bool sent_without_answer_ = false;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message, ErrorKind kind = ErrorKind::kFinal) {
  return std::unexpected(Error(std::move(message), kind));
}

}  // namespace platform
