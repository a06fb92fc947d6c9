// The log of a job run's driver (the process its engine row names): the last lines, page by
// page, and then, when asked, every new line until the user interrupts. A printer task writes
// the fetched text while the fetching loop polls the service on timers. Any engine whose row
// names a log action offers it through the engine-client base.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "datas/engines.h"
#include "datas/logs.h"
#include "platform/error.h"

namespace cli {

class BaseEngineClient;

// Lines per page of the service's driver log; every tail and follow request asks for one.
inline constexpr std::int64_t LogPageSize = 10000;

// Where fetched log text goes.
class Printer {
 public:
  virtual ~Printer() = default;
  // Waits until every text handed to Log has been written, then writes one empty line.
  virtual void Close() = 0;
  // Hands one text over, waiting while the previous one has not been taken yet.
  virtual void Log(std::string text) = 0;
  // Writes the handed texts in order until stopped.
  virtual void Run() = 0;
  // Ends Run once every handed text is written, writing nothing more.
  virtual void Stop() = 0;
};

// Writes each non-empty text followed by a line feed to standard output, in one write.
class defaultPrinter : public Printer {
 public:
  void Close() override;
  void Log(std::string text) override;
  void Run() override;
  void Stop() override;

 private:
  void waitDrained(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> logCh;  // room for exactly one text
  std::uint64_t handed_ = 0;
  std::uint64_t written_ = 0;
  bool stopping_ = false;
};

std::shared_ptr<Printer> NewDefaultPrinter();

// One driver-log answer split into its meta record and its text.
struct MetaLog {
  datas::SparkLogResponseMetaV1 meta;
  std::string text;
};
// Prints "meta: ..." (unless `quiet`) and decodes the meta that heads the answer.
platform::Result<MetaLog> getMetaLog(std::string_view answer, bool quiet = false);

// Shows on a terminal's standard error how far a save has come, in place, at most ten
// times a second; says nothing anywhere else.
class SaveProgress {
 public:
  SaveProgress();
  void Show(std::int64_t lines, std::int64_t total);
  void Clear();

 private:
  const bool on_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_{};
};

// The driver's lines written to a file whole or not at all: to PATH.part as they come, and
// renamed to PATH once it holds as many lines as the log has. Left unfinished (an error, an
// interrupt), the part file is removed.
class SavedLog {
 public:
  static platform::Result<std::unique_ptr<SavedLog>> Open(const std::string& path);
  ~SavedLog();
  SavedLog(const SavedLog&) = delete;
  SavedLog& operator=(const SavedLog&) = delete;

  // Appends a text of whole lines (the last one without its line feed, as the service
  // sends them), counting them.
  platform::Status Append(std::string_view text, std::int64_t total);
  std::int64_t Lines() const { return lines_; }
  // Renames the file into place when it holds `total` lines; else removes it and fails with
  // "incomplete: X of Y lines".
  platform::Status Finish(std::int64_t total);

 private:
  SavedLog(std::string path, int fd);
  void abandon();

  std::string path_;
  std::string part_;
  int fd_ = -1;
  std::int64_t lines_ = 0;
  SaveProgress progress_;
};

// Where the tail phase starts for a log of `total` lines and a tail of `tail` lines.
struct PagePosition {
  std::int64_t page = 0;
  std::int64_t from = 0;
};
PagePosition TailStart(std::int64_t total, std::int64_t tail);
// Where following goes on after an answer.
PagePosition NextFollow(PagePosition at, const datas::SparkLogResponseMetaV1& meta);
// The lines of a page's text: its line feeds, and one more when the last line has none.
std::int64_t LinesIn(std::string_view text);
// Whether a page holds the lines a save asked for: its first line where `asked` points, right
// after the `saved` lines when it brings any, and as many lines as its meta says.
platform::Status CheckPage(PagePosition asked, const MetaLog& answer, std::int64_t saved);
// A meta no log can have: a negative figure, or a count and position past the 64-bit range.
platform::Status CheckMeta(const datas::SparkLogResponseMetaV1& meta);

class SignalChannel;

// What the driver-log action asks for: the run, how many lines from its end, and whether to
// follow it.
struct DriverLogAsk {
  std::string run;
  std::int64_t tail = 200;
  bool follow = false;
};

struct Logs {
  BaseEngineClient* Util = nullptr;
  // The engine's log action, and the run whose log is fetched.
  std::string_view Action;
  std::string RunId;
  std::string Pod;
  std::int64_t Tail = 200;
  bool Follow = false;
  std::shared_ptr<Printer> LogPrinter;
  // Where the driver's lines are saved as well, when asked.
  std::optional<std::string> SavePath;

  void Init(BaseEngineClient& util, const datas::JobEngineFacts& engine, const DriverLogAsk& ask);
  platform::Status Run();

  platform::Result<datas::SparkLogResponseMetaV1> LogsGetMeta(const std::string& pod);
  // An absent meta and no error: the phase was ended by an interrupt.
  platform::Result<std::optional<datas::SparkLogResponseMetaV1>> LogsGetTail(const std::string& pod,
                                                                             std::int64_t total,
                                                                             std::int64_t tail);
  platform::Result<std::optional<datas::SparkLogResponseMetaV1>> LogsGetFollow(
      const std::string& pod, std::int64_t page, std::int64_t from);

 private:
  platform::Result<MetaLog> fetch(const std::string& pod, PagePosition at, std::int64_t size,
                                  bool quiet = false);
  // A page of the tail or follow phase; when saving, one that is not the page asked for is
  // asked for once more, then ends the save as incomplete.
  platform::Result<MetaLog> fetchPage(const std::string& pod, PagePosition at, bool quiet = false);
  // The lines before the tail, to the file alone and without a word on standard output.
  platform::Status saveBefore(std::int64_t until);
  // The text to the file, when saving, then to the printer.
  platform::Status pass(MetaLog& answer);
  platform::Status finishSave(platform::Status status, std::int64_t total);

  std::unique_ptr<SavedLog> saved_;
  std::int64_t saved_total_ = 0;  // the log's length as the last answer saved gave it
  // Whether an interrupt came, which ends the phase; a script that waits then learns that the
  // run goes on.
  bool interrupted(SignalChannel& signals);
  // Fails once the run's time limit has passed.
  platform::Status inTime() const;
};

// The driver-log action of an engine whose row names a log action.
platform::Status RunDriverLogs(BaseEngineClient& client, const datas::JobEngineFacts& engine,
                               const DriverLogAsk& ask);

}  // namespace cli
