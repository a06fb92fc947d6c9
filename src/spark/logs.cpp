#include "spark/logs.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>

#include "cli/events.h"
#include "cli/wait.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/mask_body.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "spark/spark_client.h"

namespace spark {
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
      bool taken = cli::events::On() ? cli::events::LogLines(text) : console::Raw(text + '\n');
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

platform::Result<MetaLog> getMetaLog(std::string_view answer) {
  std::size_t brace = answer.find('}');
  std::string_view meta_text = brace == std::string_view::npos ? "" : answer.substr(0, brace + 1);
  console::Plain(fmt::format("meta: {}\n", utils::ShownBody(meta_text)));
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

void Logs::Init(CumulaneSparkClient& util, const SparkSubmit& sparkSubmit) {
  Util = &util;
  Pod = sparkSubmit.TargetJrId + "-driver";
  Tail = sparkSubmit.LogTail;
  Follow = sparkSubmit.LogFollow;
  LogPrinter = NewDefaultPrinter();
}

platform::Result<MetaLog> Logs::fetch(const std::string& pod, PagePosition at, std::int64_t size) {
  datas::SparkLogRequest request;
  request.WorkspaceId = Util->Base.Connection->WorkspaceId;
  request.PodName = pod;
  request.Page = at.page;
  request.Size = size;
  request.From = at.from;
  auto answer = Util->Base.Client->Logs(request);
  if (!answer) return std::unexpected(answer.error());
  auto split = getMetaLog(*answer);
  if (!split) return split;
  if (auto sane = CheckMeta(split->meta); !sane) {
    logging::Errorf("{}", sane.error().Message());
    return std::unexpected(sane.error());
  }
  // A script's document is the last page's account of the log, or the run's final record
  // when the follower waits for the end.
  utils::Client& client = *Util->Base.Client;
  if (client.KeepDocuments && !Util->Script.wait) {
    client.LastDocument = platform::JsonDocument::Of(split->meta);
  }
  return split;
}

bool Logs::interrupted(SignalChannel& signals) {
  if (!signals.Take()) return false;
  if (Util->Script.wait)
    Util->RunOutcome = cli::ReportInterrupted(Util->Script, Util->Submit->TargetJrId);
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
    auto answer = fetch(pod, at, LogPageSize);
    if (!answer) {
      if (interrupted(signals)) return std::nullopt;  // the interrupt cut the fetch short
      return std::unexpected(answer.error());
    }
    LogPrinter->Log(std::move(answer->text));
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
  std::optional<cli::RunWatcher> watcher;
  if (Util->Script.wait) {
    if (auto poll = Util->RunPoller()) {
      watcher.emplace(*Util->Base.Client, Util->Script, Util->Submit->TargetJrId, *poll);
    }
  }
  std::optional<cli::RunEnd> ended;
  // While waiting, a fetch is bounded and judged like a poll, and what a poll rides out (a
  // dropped connection, a busy service) is ridden out here too, for as long.
  bool failing = false;
  int failures = 0;  // in a row
  SteadyTime failing_since{};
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
      std::optional<cli::WaitingLimits> limits;
      if (watcher) limits.emplace(*Util->Base.Client);
      return fetch(pod, at, LogPageSize);
    }();
    if (!answer) {
      if (interrupted(signals)) return std::nullopt;  // the interrupt cut the fetch short
      if (!watcher || answer.error().Kind() != platform::ErrorKind::kTransient) {
        return std::unexpected(answer.error());
      }
      if (!failing) failing_since = Clock::now();
      failing = true;
      if (Clock::now() - failing_since >= cli::kTransientPatience) {
        logging::Errorf("the driver log failed for {} minutes in a row; giving up",
                        cli::kTransientPatience.count());
        return std::unexpected(answer.error());
      }
      timer = Clock::now() + std::chrono::seconds(3);
      cli::ReportRetry(Util->Submit->TargetJrId, ++failures, std::chrono::seconds(3),
                       answer.error());
      continue;
    }
    failing = false;
    failures = 0;
    LogPrinter->Log(std::move(answer->text));
    at = NextFollow(at, answer->meta);
    last = answer->meta;
    if (ended) {
      Util->RunOutcome = *ended;
      return last;
    }
    timer = Clock::now() + std::chrono::seconds(3);
  }
}

platform::Status Logs::Run() {
  console::Plain("Print driver logs\n");
  std::shared_ptr<Printer> printer = LogPrinter;
  std::thread printer_task([printer] { printer->Run(); });
  auto finish = [&](platform::Status status, bool close) {
    if (close) printer->Close();
    printer->Stop();
    printer_task.join();
    return status;
  };

  auto first = LogsGetMeta(Pod);
  if (!first) return finish(std::unexpected(first.error()), false);
  std::int64_t total = first->Total;
  datas::SparkLogResponseMetaV1 current = *first;

  if (total > 0) {
    auto tail = LogsGetTail(Pod, total, Tail);
    if (!tail) return finish(std::unexpected(tail.error()), true);
    if (!*tail) return finish({}, true);
    current = **tail;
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
  }
  return finish({}, true);
}

platform::Status RunDriverLogs(CumulaneSparkClient& client) {
  Logs logs;
  logs.Init(client, *client.Submit);
  return logs.Run();
}

}  // namespace spark
