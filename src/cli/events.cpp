/*
 * Builds the JSON lines of a run's events and sends them to standard output through one locked
 * write. A single Stream carries what later events need: Start sets the engine, Named the run id
 * that LogLines repeats, and Saw the state and name that Ended reports. The writers do not test
 * the flag themselves, so a caller has to ask On() first.
 */
#include "cli/events.h"

#include <fmt/format.h>

#include <ctime>
#include <mutex>

#include "platform/console.h"
#include "platform/json.h"
#include "utils/client.h"

namespace cli::events {
namespace {

namespace console = platform::console;

struct Stream {
  std::mutex mutex;  // the driver log's printer writes from a second thread
  bool on = false;
  std::string engine;
  std::string run_id;  // as named first
  std::string state;   // the last seen
  std::string name;
};

// Built on first use, which the language makes safe across threads.
Stream& stream() {
  static Stream s;
  return s;
}

std::string quoted(std::string_view text) { return platform::JsonQuote(text); }
// A value of the service: cut and masked as every shown one.
std::string service(std::string_view text) { return quoted(utils::ShownBody(text)); }
// An empty value becomes a bare null, not an empty JSON string.
std::string orNull(std::string_view text) { return text.empty() ? "null" : service(text); }
std::string now() { return quoted(Rfc3339(std::chrono::system_clock::now())); }

// The lock spans the whole write, so lines from two threads do not mix. The mutex is not
// recursive: a caller must have released it before coming here.
bool write(const std::string& line) {
  std::lock_guard lock(stream().mutex);
  return console::DocumentPiece(line);
}

}  // namespace

void Start(std::string_view engine) {
  std::lock_guard lock(stream().mutex);
  stream().on = true;
  stream().engine = std::string(engine);
}

bool On() {
  std::lock_guard lock(stream().mutex);
  return stream().on;
}

bool Named(std::string_view event, std::string_view run_id) {
  {
    // The block ends the lock before write takes the same mutex. The raw id is stored; service is
    // applied wherever it is shown.
    std::lock_guard lock(stream().mutex);
    stream().run_id = std::string(run_id);
  }
  return write(fmt::format(R"({{"schema":{},"event":{},"id":{},"engine":{},"time":{}}})"
                           "\n",
                           kSchema, quoted(event), service(run_id), quoted(stream().engine),
                           now()));
}

bool State(std::string_view run_id, std::string_view state) {
  return write(fmt::format(R"({{"event":"state","id":{},"state":{},"time":{}}})"
                           "\n",
                           service(run_id), service(state), now()));
}

bool Retry(std::string_view run_id, int attempt, std::string_view reason,
           std::chrono::milliseconds pause) {
  return write(
      fmt::format(R"({{"event":"retry","id":{},"attempt":{},"reason":{},"pause_ms":{},"time":{}}})"
                  "\n",
                  service(run_id), attempt, service(reason), pause.count(), now()));
}

void Saw(std::string_view state, std::string_view name) {
  std::lock_guard lock(stream().mutex);
  stream().state = std::string(state);
  // The state is replaced on each call, but an empty name keeps the earlier one, so a record
  // without a name does not erase it.
  if (!name.empty()) stream().name = std::string(name);
}

bool LogLines(std::string_view text) {
  std::string lines;
  std::string id;
  {
    std::lock_guard lock(stream().mutex);
    id = service(stream().run_id);
  }
  // The text "a\nb\n" gives two events, since nothing remains after the last newline; "a\n\nb"
  // gives three, the middle one with an empty line.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The application's own words, as they are: only JSON's escapes.
    lines += fmt::format(R"({{"event":"log","id":{},"line":{}}})"
                         "\n",
                         id, quoted(line));
    // A last line without a newline ends the loop here; npos + 1 would wrap to 0 and remove
    // nothing, for ever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  // The events go out in one write, so other lines cannot fall between them; empty text writes
  // nothing and counts as success.
  return lines.empty() || write(lines);
}

bool Ended(const Ending& ending, const platform::JsonDocument& record) {
  // The record is collected in memory and loses its trailing newlines, because it sits inside a
  // one-line event.
  std::string shown;
  bool kept = record.WriteTo([&](std::string_view piece) {
    shown += piece;
    return true;
  });
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  // The record field must hold valid JSON, so an empty object stands in when collecting failed,
  // gave nothing, or the document was already written out.
  if (!kept || shown.empty() || record.AlreadyWritten()) shown = "{}";
  // The record echoes the submission: its secret settings and arguments are masked too.
  shown = utils::MaskedRequestBody(shown);
  std::string state, name;
  {
    // State and name are copied under the lock, which is released before write.
    std::lock_guard lock(stream().mutex);
    state = stream().state;
    name = stream().name;
  }
  return write(fmt::format(
      R"({{"event":"ended","id":{},"state":{},"name":{},"exit":{},"reason":{},"message":{},)"
      R"("time":{},"record":{}}})"
      "\n",
      orNull(ending.run_id), orNull(state), orNull(name), ending.exit_status, quoted(ending.reason),
      service(ending.message), now(), shown));
}

std::string Rfc3339(std::chrono::system_clock::time_point when) {
  // Whole milliseconds are split into seconds and a remainder: 1500 gives 1 and 500, shown as
  // 1970-01-01T00:00:01.500Z.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  // gmtime_r fills the caller's own tm, so threads share no buffer; its years count from 1900 and
  // its months from 0, hence the additions below.
  gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms % 1000);
}

}  // namespace cli::events
