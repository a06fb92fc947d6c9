// The list action every engine shares: one signed call, then the answer's list laid out as
// a tab-aligned table under a heading. The list is read element by element, twice (once to
// size the columns, once to write), so memory follows the answer's size and not its row count.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
};

// Lays out the rows it is given twice, in the same order: measured first, then written. A
// later start of the list (a second spelling of its key) replaces the rows before it; when
// the second pass is written only the rows of the last start are. A cell holding a tab or a
// line break splits its row where the tab writer would, and only the column blocks around it
// change; on a terminal such cells are shown escaped instead. Only rows with the tab writer's
// escape byte (which no decoded answer holds) are gathered and laid out by it whole.
class ListPrinter {
 public:
  ListPrinter(std::string_view header, std::string_view rule);

  void Start();
  void Measure(const std::vector<std::string>& cells);
  // Ends the first pass; `Start` and `Write` then make the second.
  void BeginWriting();
  // Whether rows given now are the ones shown.
  bool Writing() const;
  void Write(const std::vector<std::string>& cells);
  // Writes what is left; false when standard output refused it.
  bool Finish();

 private:
  // Forgets the rows measured: only the column names and the rule count again.
  void measureHeading();
  void writeLine(const std::vector<std::string>& cells);
  bool passOn();
  // The cells as they are shown: escaped on a terminal.
  const std::vector<std::string>& shown(const std::vector<std::string>& cells);

  std::vector<std::string> header_;
  std::vector<std::string> rule_;
  platform::TableLayout layout_;
  const bool escape_cells_;
  std::vector<std::string> escaped_;
  int starts_ = 0;       // starts of the first pass
  int writing_at_ = -1;  // starts seen in the second pass; -1 during the first
  std::string out_;      // laid-out lines, or the raw cells when the layout is unusable
  bool failed_ = false;
};

// For a script (when the client keeps documents), the list's Data as one document on
// standard output, written as the rows are: each row re-encoded and masked as it is laid
// out, never the whole list at once. It is opened by the start of the list that is shown (a
// later spelling of the key replaces an earlier one), or when it is closed if the answer has
// no list; once closed, nothing is left for the end of the run.
class ListDocument {
 public:
  ListDocument(utils::Client& client, std::int64_t max, std::int64_t total, std::string_view key);
  void Open();
  template <class Row>
  void Add(const Row& row) {
    if (!keep_) return;
    if (!first_) out_.Raw(',');
    first_ = false;
    platform::WriteJson(out_, row);
  }
  void Close();

 private:
  utils::Client& client_;
  const bool keep_;
  std::string head_;
  bool opened_ = false;
  bool first_ = true;
  platform::JsonOut out_;
};

// "Total Application Num: 【total】, List : 【max】" and a line end: the heading of the
// job-run lists.
std::string RunListHeading(std::int64_t total, std::int64_t max);

// Reports a failed list with the engine's own log line, when it has one.
platform::Error ListFailed(std::string_view failure_log, platform::Error error);

// Sends the request, checks the answer and prints the heading and the table.
template <class Row, ListKey Key, class Req>
platform::Status ShowList(utils::BaseClient& base, const ListShape<Row>& shape,
                          const Req& request) {
  auto body = base.Client->Post(shape.action, request);
  if (!body) {
    utils::ReportCallError(body.error());
    return std::unexpected(ListFailed(shape.failure_log, body.error()));
  }
  using Answer = datas::Envelope<StreamedList<Row, Key>>;
  ListPrinter printer(shape.header, shape.rule);
  std::vector<std::string> cells;
  std::int64_t number = 0;
  auto row_cells = [&](const Row& row) {
    cells.clear();
    shape.cells(row, ++number, cells);
  };
  Answer answer;
  answer.Data.Items.start = [&] {
    number = 0;
    printer.Start();
  };
  answer.Data.Items.element = [&](const Row& row) {
    row_cells(row);
    printer.Measure(cells);
  };
  if (auto decoded = utils::DecodeAnswerInto(*body, answer); !decoded) {
    return std::unexpected(ListFailed(shape.failure_log, decoded.error()));
  }
  if (answer.Code != 0) {
    return std::unexpected(ListFailed(
        shape.failure_log, utils::ReportRefusal(answer.Code, utils::ShownBody(answer.Message))));
  }
  platform::console::Plain(shape.heading(answer.Data.TotalCount, answer.Data.MaxResults));
  printer.BeginWriting();
  ListDocument document(*base.Client, answer.Data.MaxResults, answer.Data.TotalCount, Key.View());
  if (printer.Writing()) document.Open();
  Answer again;
  again.Data.Items.start = [&] {
    answer.Data.Items.start();
    if (printer.Writing()) document.Open();
  };
  again.Data.Items.element = [&](const Row& row) {
    if (!printer.Writing()) return;
    row_cells(row);
    printer.Write(cells);
    document.Add(row);
  };
  // The same text decoded the same way a second time: it cannot fail now.
  (void)datas::Convert(*body, again);
  document.Close();
  // A refused write is already on record for the exit status.
  printer.Finish();
  return {};
}

// The job-run list of Spark, Flink and Ray: up to `max_results` of the workspace's runs.
template <class Row>
platform::Status ListRuns(utils::BaseClient& base, const ListShape<Row>& shape,
                          std::int64_t max_results) {
  logging::Infof("start listing job run");
  datas::ListJobRunsRequest request;
  request.WorkspaceId = base.Connection->WorkspaceId;
  request.MaxResults = max_results;
  return ShowList<Row, "JobRuns">(base, shape, request);
}

}  // namespace cli
