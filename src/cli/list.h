// The list action every engine shares: one signed call, then the answer's list laid out as
// a tab-aligned table under a heading. The list is read element by element, twice (once to
// size the columns, once to write), so memory follows the answer's size and not its row count.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_filter.h"
#include "datas/common.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/json_document.h"
#include "platform/json_out.h"
#include "platform/record.h"
#include "platform/tabstop.h"
#include "utils/util.h"

namespace cli {

// The key of an answer's list, fixed at compile time so that it can stand in a field table.
template <std::size_t N>
struct ListKey {
  char text[N]{};
  constexpr ListKey(const char (&key)[N]) {  // NOLINT: implicit, to be written as a literal
    for (std::size_t i = 0; i < N; ++i) text[i] = key[i];
  }
  constexpr std::string_view View() const { return {text, N - 1}; }
};

// The Data of a list answer: its counts, and its list under Key handed over row by row.
template <class Row, ListKey Key>
struct StreamedList {
  std::int64_t MaxResults = 0;
  std::int64_t TotalCount = 0;
  platform::Streamed<Row> Items;

  static constexpr auto Fields() {
    return platform::Table<StreamedList>(platform::Field("MaxResults", &StreamedList::MaxResults),
                                         platform::Field("TotalCount", &StreamedList::TotalCount),
                                         platform::Field(Key.View(), &StreamedList::Items));
  }
};

// What an engine's list is made of besides its row type.
template <class Row>
struct ListShape {
  std::string_view action;  // the service action
  std::string_view header;  // the column names, each ended by a tab
  std::string_view rule;    // the line under them, each cell ended by a tab
  // Logged with the reason when the list fails, when not empty.
  std::string_view failure_log;
  // The text before the table, from the answer's counts.
  std::function<std::string(std::int64_t total, std::int64_t max)> heading;
  // The cells of the row numbered `number` (from 1), appended to `cells`.
  std::function<void(const Row& row, std::int64_t number, std::vector<std::string>& cells)> cells;
  // For a job-run list: what a filter reads of a row, and how its runs are cancelled.
  std::function<RunFacts(const Row& row)> facts = {};
  std::string_view cancel_action = {};
  std::string_view job_type = {};
};

// Lays out the rows it is given: each is measured and kept, as shown, in one compact buffer,
// and once the list is whole they are written in the columns all of them need, so the
// answer is decoded once and can be let go before the table is written. A later start of
// the list (a second spelling of its key) replaces the rows before it. A cell holding a tab
// or a line break splits its row where the tab writer would, and only the column blocks
// around it change; on a terminal such cells are shown escaped instead. Only rows with the
// tab writer's escape byte (which no decoded answer holds) are laid out by it whole.
class ListPrinter {
 public:
  ListPrinter(std::string_view header, std::string_view rule);

  void Start();
  void Add(const std::vector<std::string>& cells);
  // Writes the column names, the rule and every row kept; false when standard output
  // refused it.
  bool WriteAll();

 private:
  // Forgets the rows measured: only the column names and the rule count again.
  void measureHeading();
  void writeLine(const std::vector<std::string>& cells);
  bool passOn();
  bool finish();
  // The cells as they are shown: escaped on a terminal.
  const std::vector<std::string>& shown(const std::vector<std::string>& cells);

  std::vector<std::string> header_;
  std::vector<std::string> rule_;
  platform::TableLayout layout_;
  const bool escape_cells_;
  std::vector<std::string> escaped_;
  // The rows, in pieces: each a cell count, then each cell's length and bytes.
  std::vector<std::string> kept_;
  std::string out_;  // laid-out lines, or the raw cells when the layout is unusable
  bool failed_ = false;
};

// The counts a filtered list reports: the runs it looked at and those that matched.
struct ListCounts {
  std::int64_t scanned = 0;
  std::int64_t matched = 0;
};

// For a script (when the client keeps documents), the list's Data as one document on
// standard output: each row re-encoded and masked as it is decoded, kept in one buffer (a
// later spelling of the key replaces it), and written once the answer is judged, never the
// decoded list at once. Once closed, nothing is left for the end of the run.
class ListDocument {
 public:
  ListDocument(utils::Client& client, std::string_view key, bool keep);
  void Start();
  template <class Row>
  void Add(const Row& row) {
    if (!keep_) return;
    if (!first_) out_.Raw(',');
    first_ = false;
    platform::WriteJson(out_, row);
  }
  // With counts, "Scanned" and "Matched" follow "TotalCount".
  void Close(std::int64_t max, std::int64_t total, const std::optional<ListCounts>& counts);

 private:
  utils::Client& client_;
  const bool keep_;
  std::string key_;
  std::string rows_;
  bool first_ = true;
  platform::JsonOut out_;
};

// What a list is narrowed to, and who hears of each row shown. The document is left to the
// caller when `document` is off.
template <class Row>
struct ListWatch {
  const RunFilter* filter = nullptr;
  std::function<void()> start;
  std::function<void(const Row&)> shown;
  bool document = true;
};

// "Total Application Num: 【total】, List : 【max】" and a line end: the heading of the
// job-run lists.
std::string RunListHeading(std::int64_t total, std::int64_t max);

// Reports a failed list with the engine's own log line, when it has one.
platform::Error ListFailed(std::string_view failure_log, platform::Error error);

// The line on standard error that says what a filter looked at.
void ReportScan(const ListCounts& counts, std::int64_t total);

// Sends the request, checks the answer and prints the heading and the table: the rows the
// watch's filter keeps, when it has one.
template <class Row, ListKey Key, class Req>
platform::Status ShowList(utils::BaseClient& base, const ListShape<Row>& shape, const Req& request,
                          const ListWatch<Row>& watch = {}) {
  auto body = base.Client->Post(shape.action, request);
  if (!body) {
    utils::ReportCallError(body.error());
    return std::unexpected(ListFailed(shape.failure_log, body.error()));
  }
  using Answer = datas::Envelope<StreamedList<Row, Key>>;
  ListPrinter printer(shape.header, shape.rule);
  ListDocument document(*base.Client, Key.View(), watch.document);
  std::vector<std::string> cells;
  ListCounts counts;
  Answer answer;
  answer.Data.Items.start = [&] {
    counts = {};
    printer.Start();
    document.Start();
    if (watch.start) watch.start();
  };
  answer.Data.Items.element = [&](const Row& row) {
    ++counts.scanned;
    if (watch.filter != nullptr && !watch.filter->Matches(shape.facts(row))) return;
    cells.clear();
    shape.cells(row, ++counts.matched, cells);
    printer.Add(cells);
    document.Add(row);
    if (watch.shown) watch.shown(row);
  };
  auto decoded = utils::DecodeAnswerInto(*body, answer);
  // Everything shown is kept in its own form now: the answer's text can go.
  std::string().swap(*body);
  if (!decoded) return std::unexpected(ListFailed(shape.failure_log, decoded.error()));
  if (answer.Code != 0) {
    return std::unexpected(ListFailed(
        shape.failure_log, utils::ReportRefusal(answer.Code, utils::ShownBody(answer.Message))));
  }
  const auto& data = answer.Data;
  platform::console::Plain(shape.heading(data.TotalCount, data.MaxResults));
  // A refused write is already on record for the exit status.
  printer.WriteAll();
  std::optional<ListCounts> reported;
  if (watch.filter != nullptr) reported = counts;
  if (watch.document) document.Close(data.MaxResults, data.TotalCount, reported);
  if (reported) ReportScan(counts, data.TotalCount);
  return {};
}

}  // namespace cli
