#include "cli/events.h"

#include <fmt/format.h>

#include <ctime>
#include <mutex>

#include "platform/console.h"
#include "platform/json.h"
#include "platform/json_out.h"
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
  // Kept as the ending shows them: a state or name of megabytes is not copied at every poll.
  std::string shown_state = utils::ShownBody(state);
  std::string shown_name = name.empty() ? std::string() : utils::ShownBody(name);
  std::lock_guard lock(stream().mutex);
  stream().state = std::move(shown_state);
  if (!name.empty()) stream().name = std::move(shown_name);
}

bool LogLines(std::string_view text) {
  if (text.empty()) return true;
  std::lock_guard lock(stream().mutex);
  const std::string id = service(stream().run_id);
  // Escaped as it goes out: a page of log lines never exists a second time, escaped.
  platform::JsonOut out(console::DocumentPiece, /*mask=*/false);
  while (!text.empty() && !out.Failed()) {
    std::size_t end = text.find('\n');
    out.Raw(R"({"event":"log","id":)");
    out.Raw(id);
    out.Raw(R"(,"line":)");
    // The application's own words, as they are: only JSON's escapes.
    out.String(text.substr(0, end));
    out.Raw("}\n");
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out.Flush();
}

bool Ended(const Ending& ending, const platform::JsonDocument& record) {
  std::lock_guard lock(stream().mutex);
  const Stream& s = stream();
  auto shownOrNull = [](const std::string& shown) {
    return shown.empty() ? std::string("null") : quoted(shown);
  };
  std::string head = fmt::format(
      R"({{"event":"ended","id":{},"state":{},"name":{},"exit":{},"reason":{},"message":{},)"
      R"("time":{},"record":)",
      orNull(ending.run_id), shownOrNull(s.state), shownOrNull(s.name), ending.exit_status,
      quoted(ending.reason), service(ending.message), now());
  if (!console::DocumentPiece(head)) return false;
  // The record goes out in pieces, masked as the document is (it echoes the submission's
  // secret settings and arguments): a record of any size is never held escaped. Its line end
  // is this line's, after the closing brace.
  bool kept = record.AlreadyWritten() ? console::DocumentPiece("{}")
                                      : record.WriteTo(
                                            [](std::string_view piece) {
                                              if (piece.ends_with('\n')) piece.remove_suffix(1);
                                              return piece.empty() || console::DocumentPiece(piece);
                                            },
                                            {}, utils::EchoedSecretsMasker());
  return kept && console::DocumentPiece("}\n");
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
