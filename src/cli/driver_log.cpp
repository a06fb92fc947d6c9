#include "cli/driver_log.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "cli/engine_client.h"
#include "cli/events.h"
#include "cli/wait.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/mask_body.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace cli {
namespace {

namespace console = platform::console;
using Clock = std::chrono::steady_clock;
using SteadyTime = Clock::time_point;

using platform::signals::WaitUntil;
using platform::signals::Wake;

// Nobody reads what the follower would print once standard output has failed: a closed
// pipe ends the run instead of polling on for nobody.
platform::Status outputOpen() {
  if (!console::OutputFailed()) return {};
  return platform::Fail("standard output is closed or failing; the driver log has no reader");
}

// While the run is awaited, a fetch that fails as a poll may (a dropped connection, a busy
// service) is tried again every few seconds, said on standard error, until it has failed for
// as long as a poll is given.
class FetchRetries {
 public:
  static constexpr std::chrono::seconds kPause{3};

  // Whether to try again after this failure.
  bool Again(std::string_view run, const platform::Error& error) {
    if (failures_ == 0) since_ = Clock::now();
    if (Clock::now() - since_ >= kTransientPatience) {
      logging::Errorf("the driver log failed for {} minutes in a row; giving up",
                      kTransientPatience.count());
      return false;
    }
    ReportRetry(run, ++failures_, kPause, error);
    return true;
  }
  void Succeeded() { failures_ = 0; }

 private:
  int failures_ = 0;  // in a row
  SteadyTime since_{};
};

}  // namespace

// The interrupt and termination signals, taken instead of ending the program.
class SignalChannel : public platform::signals::Channel {};

void defaultPrinter::Log(std::string text) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !logCh.has_value(); });
  logCh = std::move(text);
  ++handed_;
  changed_.notify_all();
}

void defaultPrinter::Run() {
  for (;;) {
    std::string text;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return logCh.has_value() || stopping_; });
      if (!logCh) return;  // stopping, and nothing is left
      text = std::move(*logCh);
      logCh.reset();
      changed_.notify_all();  // the fetching loop may hand over the next text now
    }
    if (!text.empty()) {
      // The application's own output, shown as it is (or one event a line); a reader that
      // went away ends the fetching loop, which this wakes.
      bool taken = events::On() ? events::LogLines(text) : console::Raw(text + '\n');
      if (!taken) Wake();
    }
    std::lock_guard lock(mutex_);
    ++written_;
    changed_.notify_all();
  }
}

void defaultPrinter::waitDrained(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return written_ == handed_; });
}

void defaultPrinter::Close() {
  // Every handed text is written before the program may end, however slow the output is.
  std::unique_lock lock(mutex_);
  waitDrained(lock);
  lock.unlock();
  console::Plain("\n");
}

void defaultPrinter::Stop() {
  std::unique_lock lock(mutex_);
  waitDrained(lock);
  stopping_ = true;
  changed_.notify_all();
}

std::shared_ptr<Printer> NewDefaultPrinter() { return std::make_shared<defaultPrinter>(); }

platform::Result<MetaLog> getMetaLog(std::string_view answer, bool quiet) {
  std::size_t brace = answer.find('}');
  std::string_view meta_text = brace == std::string_view::npos ? "" : answer.substr(0, brace + 1);
  if (!quiet) console::Plain(fmt::format("meta: {}\n", utils::ShownBody(meta_text)));
  MetaLog out;
  if (auto decoded = datas::Convert(meta_text, out.meta); !decoded) {
    // The decoder alone cannot say why; the start of the answer usually does (an error
    // page, "pod not found").
    constexpr std::size_t kShown = 200;
    std::string shown = platform::MaskBodySecrets(answer.substr(0, kShown));
    if (answer.size() > kShown) shown += "...";
    return platform::Fail(
        fmt::format("{}, in the driver log answer: {}", decoded.error().Message(), shown));
  }
  if (brace != std::string_view::npos && brace + 2 <= answer.size()) {
    out.text = std::string(answer.substr(brace + 2));
  }
  return out;
}

SaveProgress::SaveProgress()
    : on_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}

void SaveProgress::Show(std::int64_t lines, std::int64_t total) {
  if (!on_) return;
  auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  shown_ = true;
  double seconds = std::chrono::duration<double>(now - start_).count();
  auto rate = static_cast<std::int64_t>(seconds > 0 ? static_cast<double>(lines) / seconds : 0);
  console::ShowStatusLine(fmt::format("saved {} of {} lines ({} lines/s)", lines, total, rate));
}

void SaveProgress::Clear() {
  if (!shown_) return;
  shown_ = false;
  console::ClearStatusLine();
}

SavedLog::SavedLog(std::string path, int fd)
    : path_(std::move(path)), part_(path_ + ".part"), fd_(fd) {}

platform::Result<std::unique_ptr<SavedLog>> SavedLog::Open(const std::string& path) {
  std::string part = path + ".part";
  // Made here or not at all: a part file already there is someone's (another save under way,
  // or a file of that name), which this one must neither empty nor remove; nor is a link
  // followed.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0 && errno == EEXIST) {
    logging::Errorf("cannot write {}: it exists already", part);
    return platform::Fail(fmt::format(
        "cannot write {}: it exists already (another save of {}?); remove it or save elsewhere",
        part, path));
  }
  if (fd < 0) {
    std::string why = std::strerror(errno);
    logging::Errorf("cannot write {}: {}", part, why);
    return platform::Fail(fmt::format("cannot write {}: {}", part, why));
  }
  return std::unique_ptr<SavedLog>(new SavedLog(path, fd));
}

SavedLog::~SavedLog() { abandon(); }

void SavedLog::abandon() {
  progress_.Clear();
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(part_.c_str());
}

platform::Status SavedLog::Append(std::string_view text, std::int64_t total) {
  if (text.empty()) return {};
  // The page and its last line end, without copying the page to join them.
  bool ended = text.back() == '\n';
  if (!console::WriteAll(fd_, text) || (!ended && !console::WriteAll(fd_, "\n"))) {
    std::string why = std::strerror(errno);
    logging::Errorf("cannot write {}: {}", part_, why);
    return platform::Fail(fmt::format("cannot write {}: {}", part_, why));
  }
  lines_ += LinesIn(text);
  progress_.Show(lines_, total);
  return {};
}

platform::Status SavedLog::Finish(std::int64_t total) {
  progress_.Clear();
  if (lines_ != total) {
    abandon();
    std::string message = fmt::format("incomplete: {} of {} lines", lines_, total);
    logging::Errorf("{}; {} not written", message, path_);
    return platform::Fail(message);
  }
  bool synced = ::fsync(fd_) == 0;
  bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!synced || !closed || ::rename(part_.c_str(), path_.c_str()) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(part_.c_str());
    logging::Errorf("cannot save {}: {}", path_, why);
    return platform::Fail(fmt::format("cannot save {}: {}", path_, why));
  }
  return {};
}

std::int64_t LinesIn(std::string_view text) {
  if (text.empty()) return 0;
  return std::ranges::count(text, '\n') + (text.back() == '\n' ? 0 : 1);
}

platform::Status CheckPage(PagePosition asked, const MetaLog& answer, std::int64_t saved) {
  const auto& meta = answer.meta;
  std::int64_t first = 0;
  bool where_asked = !__builtin_mul_overflow(asked.page, LogPageSize, &first) &&
                     !__builtin_add_overflow(first, asked.from, &first) && meta.Position == first;
  if (!where_asked) {
    return platform::Fail(fmt::format("the service answered line {} for line {} (page {}, from {})",
                                      meta.Position, first, asked.page, asked.from));
  }
  // An answer without lines adds none, wherever it stands.
  if (meta.Count > 0 && meta.Position != saved) {
    return platform::Fail(fmt::format("the service answered from line {} where {} lines are saved",
                                      meta.Position, saved));
  }
  if (std::int64_t lines = LinesIn(answer.text); lines != meta.Count) {
    return platform::Fail(
        fmt::format("the service answered {} lines where its meta says {}", lines, meta.Count));
  }
  return {};
}

PagePosition TailStart(std::int64_t total, std::int64_t tail) {
  // A tail longer than the log means the whole log, from its first line.
  if (total < tail) return {0, 0};
  // A negative tail starts past the end; the most negative one past any position at all.
  std::int64_t start = 0;
  if (__builtin_sub_overflow(total, tail, &start)) start = INT64_MAX;
  return {start / LogPageSize, start % LogPageSize};
}

PagePosition NextFollow(PagePosition at, const datas::SparkLogResponseMetaV1& meta) {
  std::int64_t p = meta.Position % LogPageSize;
  std::int64_t end = 0;
  if (!__builtin_add_overflow(meta.Count, p, &end) && end < LogPageSize) return {at.page, end};
  std::int64_t next = 0;
  if (__builtin_add_overflow(at.page, 1, &next)) next = INT64_MAX;
  return {next, 0};
}

platform::Status CheckMeta(const datas::SparkLogResponseMetaV1& meta) {
  std::int64_t end = 0;
  if (meta.Count < 0 || meta.Position < 0 || meta.Total < 0 ||
      __builtin_add_overflow(meta.Count, meta.Position, &end)) {
    return platform::Fail(fmt::format("impossible driver log meta: count {}, position {}, total {}",
                                      meta.Count, meta.Position, meta.Total));
  }
  return {};
}

void Logs::Init(BaseEngineClient& util, const datas::JobEngineFacts& engine,
                const DriverLogAsk& ask) {
  Util = &util;
  Action = engine.log_action;
  RunId = ask.run;
  Pod = ask.run + std::string(engine.log_pod_suffix);
  Tail = ask.tail;
  Follow = ask.follow;
  LogPrinter = NewDefaultPrinter();
  SavePath = util.Lists.save_path;
}

platform::Result<MetaLog> Logs::fetch(const std::string& pod, PagePosition at, std::int64_t size,
                                      bool quiet) {
  datas::SparkLogRequest request;
  request.WorkspaceId = Util->Base.Connection->WorkspaceId;
  request.PodName = pod;
  request.Page = at.page;
  request.Size = size;
  request.From = at.from;
  auto answer = Util->Base.Client->Logs(Action, request);
  if (!answer) return std::unexpected(answer.error());
  auto split = getMetaLog(*answer, quiet);
  if (!split) return split;
  if (auto sane = CheckMeta(split->meta); !sane) {
    logging::Errorf("{}", sane.error().Message());
    return std::unexpected(sane.error());
  }
  // A script's document is the last page's account of the log, or the run's final record
  // when the follower waits for the end.
  utils::Client& client = *Util->Base.Client;
  if (client.KeepDocuments && !Util->Script.wait && !quiet) {
    client.LastDocument = platform::JsonDocument::Of(split->meta);
  }
  return split;
}

platform::Result<MetaLog> Logs::fetchPage(const std::string& pod, PagePosition at, bool quiet) {
  auto answer = fetch(pod, at, LogPageSize, quiet);
  if (!answer || !saved_) return answer;
  auto fits = CheckPage(at, *answer, saved_->Lines());
  if (fits) return answer;
  // A proxy or a cache may have handed over another page once: the page is asked for again,
  // and only then is the saved log given up.
  logging::Errorf("{}; asking for the page again", fits.error().Message());
  answer = fetch(pod, at, LogPageSize, quiet);
  if (!answer) return answer;
  fits = CheckPage(at, *answer, saved_->Lines());
  if (fits) return answer;
  std::string message =
      fmt::format("incomplete: {} of {} lines: {}", saved_->Lines(),
                  std::max(answer->meta.Total, saved_total_), fits.error().Message());
  logging::Errorf("{}; {} not written", message, *SavePath);
  return platform::Fail(message);
}

bool Logs::interrupted(SignalChannel& signals) {
  if (!signals.Take()) return false;
  if (Util->Script.wait) Util->RunOutcome = ReportInterrupted(Util->Script, RunId);
  return true;
}

platform::Status Logs::inTime() const {
  const auto& deadline = Util->Script.deadline;
  if (!deadline || Clock::now() < *deadline) return {};
  logging::Errorf("the time limit ran out following the driver log");
  return platform::Fail("the time limit ran out", platform::ErrorKind::kDeadline);
}

platform::Result<datas::SparkLogResponseMetaV1> Logs::LogsGetMeta(const std::string& pod) {
  auto answer = fetch(pod, {0, 0}, 1);
  if (!answer) return std::unexpected(answer.error());
  return answer->meta;
}

platform::Result<std::optional<datas::SparkLogResponseMetaV1>> Logs::LogsGetTail(
    const std::string& pod, std::int64_t total, std::int64_t tail) {
  PagePosition at = TailStart(total, tail);
  SignalChannel signals;
  for (;;) {
    if (interrupted(signals)) return std::nullopt;
    if (auto output = outputOpen(); !output) return std::unexpected(output.error());
    auto answer = fetchPage(pod, at);
    if (!answer) {
      if (interrupted(signals)) return std::nullopt;  // the interrupt cut the fetch short
      return std::unexpected(answer.error());
    }
    if (auto passed = pass(*answer); !passed) return std::unexpected(passed.error());
    const auto& meta = answer->meta;
    if (meta.Count + meta.Position >= meta.Total) return meta;  // checked by fetch
    // Pages are fetched 2 seconds apart; only a signal cuts the pause short.
    auto next = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < next && !signals.Pending() && !console::OutputFailed()) {
      WaitUntil(next);
    }
    if (__builtin_add_overflow(at.page, 1, &at.page)) at.page = INT64_MAX;
    at.from = 0;
  }
}

platform::Result<std::optional<datas::SparkLogResponseMetaV1>> Logs::LogsGetFollow(
    const std::string& pod, std::int64_t page, std::int64_t from) {
  PagePosition at{page, from};
  SignalChannel signals;
  std::optional<datas::SparkLogResponseMetaV1> last;
  auto timer = Clock::now() + std::chrono::seconds(1);
  // Asked to wait: the run is polled beside the log, and its end ends the following.
  std::optional<RunWatcher> watcher;
  if (Util->Script.wait) {
    if (auto poll = Util->RunPoller()) {
      watcher.emplace(*Util->Base.Client, Util->Script, RunId, *poll);
    }
  }
  std::optional<RunEnd> ended;
  // While waiting, a fetch is bounded and judged like a poll.
  FetchRetries retries;
  for (;;) {
    if (interrupted(signals)) return std::nullopt;
    if (auto output = outputOpen(); !output) return std::unexpected(output.error());
    if (auto in_time = inTime(); !in_time) return std::unexpected(in_time.error());
    if (watcher && !ended && Clock::now() >= watcher->Due()) {
      auto polled = watcher->Poll();
      if (!polled) return std::unexpected(polled.error());
      if (*polled) {
        ended = **polled;
        timer = Clock::now();  // what the run wrote last is fetched at once
      }
    }
    if (Clock::now() < timer) {
      auto until = watcher && !ended ? std::min(timer, watcher->Due()) : timer;
      if (const auto& deadline = Util->Script.deadline) until = std::min(until, *deadline);
      WaitUntil(until);
      continue;
    }
    auto answer = [&] {
      std::optional<WaitingLimits> limits;
      if (watcher) limits.emplace(*Util->Base.Client);
      return fetchPage(pod, at);
    }();
    if (!answer) {
      if (interrupted(signals)) return std::nullopt;  // the interrupt cut the fetch short
      if (!watcher || answer.error().Kind() != platform::ErrorKind::kTransient ||
          !retries.Again(RunId, answer.error())) {
        return std::unexpected(answer.error());
      }
      timer = Clock::now() + FetchRetries::kPause;
      continue;
    }
    retries.Succeeded();
    if (auto passed = pass(*answer); !passed) return std::unexpected(passed.error());
    at = NextFollow(at, answer->meta);
    last = answer->meta;
    if (ended) {
      Util->RunOutcome = *ended;
      return last;
    }
    timer = Clock::now() + std::chrono::seconds(3);
  }
}

platform::Status Logs::pass(MetaLog& answer) {
  if (saved_) {
    saved_total_ = answer.meta.Total;
    if (auto saved = saved_->Append(answer.text, answer.meta.Total); !saved) return saved;
  }
  LogPrinter->Log(std::move(answer.text));
  return {};
}

platform::Status Logs::saveBefore(std::int64_t until) {
  SignalChannel signals;
  PagePosition at{0, 0};
  while (saved_->Lines() < until) {
    if (signals.Take()) return platform::Fail("interrupted while saving the driver log");
    auto answer = fetchPage(Pod, at, /*quiet=*/true);
    if (!answer) return std::unexpected(answer.error());
    // Only the lines before the tail: the tail phase brings the rest.
    std::int64_t keep = std::min(answer->meta.Count, until - answer->meta.Position);
    if (keep <= 0) break;  // the log ended early: the count at the end will say so
    std::string_view text = answer->text;
    std::size_t cut = 0;
    for (std::int64_t n = 0; n < keep && cut < text.size(); ++n) {
      std::size_t line_end = text.find('\n', cut);
      cut = line_end == std::string_view::npos ? text.size() : line_end + 1;
    }
    text = text.substr(0, cut);
    if (auto saved = saved_->Append(text, answer->meta.Total); !saved) return saved;
    if (__builtin_add_overflow(at.page, 1, &at.page)) break;
  }
  return {};
}

platform::Status Logs::finishSave(platform::Status status, std::int64_t total) {
  if (!saved_) return status;
  if (!status) {
    saved_.reset();  // removes the part file
    return status;
  }
  auto finished = saved_->Finish(std::max(total, saved_total_));
  saved_.reset();
  return finished;
}

platform::Status Logs::Run() {
  console::Plain("Print driver logs\n");
  std::shared_ptr<Printer> printer = LogPrinter;
  std::thread printer_task([printer] { printer->Run(); });
  std::int64_t total = 0;
  auto finish = [&](platform::Status status, bool close) {
    if (close) printer->Close();
    printer->Stop();
    printer_task.join();
    return finishSave(std::move(status), total);
  };
  if (SavePath) {
    auto opened = SavedLog::Open(*SavePath);
    if (!opened) return finish(std::unexpected(opened.error()), false);
    saved_ = std::move(*opened);
  }

  auto first = LogsGetMeta(Pod);
  if (!first) return finish(std::unexpected(first.error()), false);
  total = first->Total;
  datas::SparkLogResponseMetaV1 current = *first;

  if (saved_ && total > 0) {
    // The tail phase starts at total - Tail, or at the first line when the tail is longer.
    std::int64_t until = Tail < 0 ? total : (Tail >= total ? 0 : total - Tail);
    if (auto saved = saveBefore(until); !saved) return finish(saved, false);
  }
  if (total > 0) {
    auto tail = LogsGetTail(Pod, total, Tail);
    if (!tail) return finish(std::unexpected(tail.error()), true);
    if (!*tail) return finish({}, true);
    current = **tail;
    total = current.Total;
  }
  if (total == 0 && !Follow) {
    console::Plain("No Values.\n");
    return finish({}, false);
  }
  if (Follow) {
    auto followed =
        LogsGetFollow(Pod, current.Total / LogPageSize,
                      (current.Count + current.Position) % LogPageSize);  // checked by fetch
    if (!followed) return finish(std::unexpected(followed.error()), true);
    if (*followed) total = (*followed)->Total;
  }
  return finish({}, true);
}

platform::Status RunDriverLogs(BaseEngineClient& client, const datas::JobEngineFacts& engine,
                               const DriverLogAsk& ask) {
  Logs logs;
  logs.Init(client, engine, ask);
  return logs.Run();
}

}  // namespace cli
