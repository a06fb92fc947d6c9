// The program's diagnostic log: levelled records, each prefixed with date, time, level
// letter and the caller's file, line and function, written to a rotating file (standard
// output until one is set up). Error records are also offered to the UDP track collector.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/error.h"

namespace logging {

struct Params {
  std::string Path;             // empty: records keep going to standard output
  std::int64_t MaxSize = 0;     // megabytes before rotation
  std::int64_t MaxBackups = 0;  // rotated copies kept; 0 means 1
  std::int64_t MaxAge = 0;      // days rotated copies are kept; 0 means 30
  bool DisableStdOut = false;
  std::int64_t Level = 0;
  std::uint16_t OPLogPort = 0;
  std::uint16_t TrackLogPort = 0;
  std::string WorkIpString;
  std::int64_t ProcessId = 0;
  std::string ProcessName;
  bool DisableUdpLog = false;
};

enum Level : std::int64_t {
  kAll = 0,
  kTrace = 1,
  kDebug = 2,
  kInfo = 3,
  kWarn = 4,
  kError = 5,
  kFatal = 6
};

// Applies the settings (kept as a copy, so the caller's record may go out of scope) and
// reopens the track connection on its next use. Always succeeds.
platform::Status Init(const Params& params);
void SetLevel(std::int64_t level);
std::int64_t GetLevel();

// The message as a record carries it: line feed, carriage return and every other control
// character but tab written as "\n", "\r" and "\x1b", so one record is one line.
std::string OneLine(std::string_view message);

// "A", "T", "D", "I", "W", "E", "F", or "NAN" for any other level.
std::string_view LevelLetter(std::int64_t level);

// "[L] file.cpp:57 (ns::Type::Function): " for a record of the given level and caller.
std::string GetPrefix(std::int64_t level, const std::source_location& where);

// The readable qualified name of a function as the compiler reports it:
// "std::expected<void, platform::Error> utils::BaseClient::LoadConnection()" gives
// "utils::BaseClient::LoadConnection".
std::string QualifiedFunctionName(std::string_view pretty);

namespace detail {
// The settings of the last Init; written only at start-up, before other threads exist.
const Params& CurrentParams();
void Write(std::int64_t level, const std::source_location& where, std::string_view message,
           bool track);
bool Enabled(std::int64_t level);

// A format string that remembers where it was written, so records name their caller.
template <class... Args>
struct Located {
  fmt::format_string<Args...> format;
  std::source_location where;
  template <class S>
  consteval Located(const S& s, std::source_location w = std::source_location::current())
      : format(s), where(w) {}
};

inline std::string JoinPiece(std::string_view s) { return std::string(s); }
inline std::string JoinPiece(const platform::Error& e) { return e.Message(); }
template <class T>
requires std::is_arithmetic_v<T> std::string JoinPiece(T v) { return fmt::format("{}", v); }
template <class T>
constexpr bool kIsText = std::is_convertible_v<const T&, std::string_view>;
}  // namespace detail

template <class... Args>
void Debugf(detail::Located<std::type_identity_t<Args>...> f, Args&&... args) {
  if (!detail::Enabled(kDebug)) return;
  detail::Write(kDebug, f.where, fmt::format(f.format, std::forward<Args>(args)...), false);
}

template <class... Args>
void Infof(detail::Located<std::type_identity_t<Args>...> f, Args&&... args) {
  if (!detail::Enabled(kInfo)) return;
  detail::Write(kInfo, f.where, fmt::format(f.format, std::forward<Args>(args)...), false);
}

template <class... Args>
void Warnf(detail::Located<std::type_identity_t<Args>...> f, Args&&... args) {
  if (!detail::Enabled(kWarn)) return;
  detail::Write(kWarn, f.where, fmt::format(f.format, std::forward<Args>(args)...), false);
}

template <class... Args>
void Errorf(detail::Located<std::type_identity_t<Args>...> f, Args&&... args) {
  if (!detail::Enabled(kError)) return;
  detail::Write(kError, f.where, fmt::format(f.format, std::forward<Args>(args)...), true);
}

// An error record made of values written one after another, with a blank between two
// neighbours only when neither is text: Error("Failed to load connection", err).
template <class... Ts>
struct Error {
  explicit Error(const Ts&... values,
                 std::source_location where = std::source_location::current()) {
    if (!detail::Enabled(kError)) return;
    std::string message;
    bool previous_text = true;
    bool first = true;
    auto add = [&](const auto& v) {
      using V = std::decay_t<decltype(v)>;
      bool text = detail::kIsText<V>;
      if (!first && !text && !previous_text) message += ' ';
      message += detail::JoinPiece(v);
      previous_text = text;
      first = false;
    };
    (add(values), ...);
    detail::Write(kError, where, message, true);
  }
};
template <class... Ts>
Error(const Ts&...) -> Error<Ts...>;

}  // namespace logging
