#include "logging/log.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>

#include "logging/tracklog.h"
#include "platform/console.h"
#include "platform/rotating_file.h"

namespace logging {
namespace {

// The module's state. The settings are written only by Init at start-up; the sinks may be
// used from several threads and are guarded by write_mutex.
struct State {
  std::atomic<std::int64_t> level{0};
  std::atomic<bool> enablestdout{false};
  std::atomic<bool> enableUdpLog{false};
  Params stdParams;
  std::mutex write_mutex;
  std::unique_ptr<platform::RotatingFile> logOutput;  // absent: standard output
};

State& state() {
  static State s;
  return s;
}

// "2024/08/14 09:05:03 " in local time.
std::string dateHeader() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S ", &local);
  return std::string(text, n);
}

// The part after the last "/", where a "/" in the very first position does not count.
std::string_view cutAfterLastSlash(std::string_view text) {
  for (std::size_t i = text.size(); i-- > 1;) {
    if (text[i] == '/') return text.substr(i + 1);
  }
  return text;
}

// Index of the character closing the group opened at `open`, counting every kind of
// bracket together; npos when the text ends first.
std::size_t closingOf(std::string_view s, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < s.size(); ++i) {
    char c = s[i];
    if (c == '(' || c == '<' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == '>' || c == ']' || c == '}') {
      if (--depth == 0) return i;
    }
  }
  return std::string_view::npos;
}

bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// At `i` an operator name begins ("operator<", "operator()", "operator bool"): returns
// where its parameter list starts, or npos when `i` holds no operator name.
std::size_t operatorNameEnd(std::string_view s, std::size_t i) {
  constexpr std::string_view kOperator = "operator";
  if (s.substr(i, kOperator.size()) != kOperator) return std::string_view::npos;
  std::size_t j = i + kOperator.size();
  if (j >= s.size() || isIdentifierChar(s[j])) return std::string_view::npos;
  if (s.substr(j, 2) == "()") return j + 2;
  if (s[j] != ' ') return s.find('(', j);  // a symbol: "<", "<<=", "->", "[]", "/"
  // A conversion type may hold template arguments with brackets of their own.
  int angle = 0;
  for (; j < s.size(); ++j) {
    if (s[j] == '<') ++angle;
    if (s[j] == '>' && angle > 0) --angle;
    if (s[j] == '(' && angle == 0) return j;
  }
  return std::string_view::npos;
}

}  // namespace

std::string OneLine(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (char ch : message) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += ch;
    }
  }
  return out;
}

platform::Status Init(const Params& params) {
  State& s = state();
  s.level = params.Level;
  s.enablestdout = !params.DisableStdOut;
  s.enableUdpLog = !params.DisableUdpLog;
  {
    std::lock_guard lock(s.write_mutex);
    s.stdParams = params;
    s.logOutput.reset();
    if (!params.Path.empty()) {
      platform::RotatingFileOptions options;
      options.Path = params.Path;
      options.MaxSize = params.MaxSize;
      options.MaxBackups = params.MaxBackups;
      options.MaxAge = params.MaxAge;
      options.Lines = true;
      s.logOutput = std::make_unique<platform::RotatingFile>(std::move(options));
    }
  }
  detail::ResetTrackConnection();
  platform::console::SetFailureReport(
      [](std::string_view reason) { Errorf("write error on {}", reason); });
  return {};
}

void SetLevel(std::int64_t level) { state().level = level; }

std::int64_t GetLevel() { return state().level; }

std::string_view LevelLetter(std::int64_t level) {
  static constexpr std::string_view kLetters[] = {"A", "T", "D", "I", "W", "E", "F"};
  if (level < kAll || level > kFatal) return "NAN";
  return kLetters[level];
}

std::string GetPrefix(std::int64_t level, const std::source_location& where) {
  std::string function = QualifiedFunctionName(where.function_name());
  return fmt::format("[{}] {}:{} ({}): ", LevelLetter(level), cutAfterLastSlash(where.file_name()),
                     where.line(), cutAfterLastSlash(function));
}

std::string QualifiedFunctionName(std::string_view pretty) {
  std::string_view s = pretty;
  if (std::size_t with = s.find(" [with "); with != std::string_view::npos) s = s.substr(0, with);
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    bool at_component_start = out.empty() || out.ends_with("::");
    if (c == ' ') {
      out.clear();  // what came so far was a return type or a specifier
      ++i;
    } else if (at_component_start && s.substr(i).starts_with("(anonymous namespace)")) {
      out += "(anonymous namespace)";
      i += 21;
    } else if (c == '(') {
      std::size_t close = closingOf(s, i);
      if (close == std::string_view::npos) break;
      i = close + 1;
      if (s.substr(i, 2) != "::") break;  // the rest is the function's qualifiers
      out += "::";
      i += 2;
    } else if (c == '<' && s.substr(i).starts_with("<lambda")) {
      std::size_t close = closingOf(s, i);
      if (close == std::string_view::npos) break;
      out += "<lambda>";
      i = close + 1;
    } else if (c == '<' || c == '{' || c == '[') {
      std::size_t close = closingOf(s, i);
      if (close == std::string_view::npos) break;
      out += s.substr(i, close + 1 - i);
      i = close + 1;
    } else if (std::size_t end =
                   at_component_start ? operatorNameEnd(s, i) : std::string_view::npos;
               end != std::string_view::npos) {
      out += s.substr(i, end - i);
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out.empty() ? std::string(pretty) : out;
}

namespace detail {

const Params& CurrentParams() { return state().stdParams; }

bool Enabled(std::int64_t level) { return state().level <= level; }

void Write(std::int64_t level, const std::source_location& where, std::string_view message,
           bool track) {
  State& s = state();
  std::string prefix = GetPrefix(level, where);
  std::string record = dateHeader();
  record += prefix;
  // One record is one line, whatever a logged value holds: a line end inside it would
  // read as a record of its own. The message's own final line end is the record's.
  if (message.ends_with('\n')) message.remove_suffix(1);
  std::string line = OneLine(message);
  record += line;
  record += '\n';
  {
    std::lock_guard lock(s.write_mutex);
    if (s.logOutput) {
      (void)s.logOutput->Write(record);
    } else {
      platform::console::WriteAll(STDOUT_FILENO, record);
    }
    if (s.enablestdout) platform::console::WriteAll(STDOUT_FILENO, record);
  }
  if (track && s.enableUdpLog) {
    prefix += line;
    (void)TrackLog("E", prefix);
  }
}

}  // namespace detail
}  // namespace logging
