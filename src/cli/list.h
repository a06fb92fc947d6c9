// The list action every engine shares: one signed call, then the answer's list laid out as
// a tab-aligned table under a heading. The answer is decoded once when its rows, as shown,
// take no more than the answer itself; otherwise (and for a script's document) twice, once
// to size the columns and judge the answer, once to write, so memory follows the answer's
// size and not its row count.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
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

// Puts the texts in `cells`, one cell each: the strings the vector holds from the row before
// keep their room, so that a long list does not allocate every cell anew.
void SetCells(std::vector<std::string>& cells, std::initializer_list<std::string_view> texts);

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
  // The cells of the row numbered `number` (from 1), put in `cells` (with SetCells).
  std::function<void(const Row& row, std::int64_t number, std::vector<std::string>& cells)> cells;
  // For a job-run list: what a filter reads of a row, and how its runs are cancelled.
  std::function<RunFacts(const Row& row)> facts = {};
  std::string_view cancel_action = {};
  std::string_view job_type = {};
};

// Lays out the rows it is given. Each is measured and, while the rows as shown take no more
// than `budget` bytes, kept in one compact buffer; once the list is whole they are written in
// the columns all of them need (WriteAll). Beyond the budget, or with KeepNone, only the
// widths are kept, and the caller hands the rows again to WriteRow after BeginRows. A later
// start of the list (a second spelling of its key) replaces the rows before it. A cell holding
// a tab or a line break splits its row where the tab writer would, and only the column blocks
// around it change; on a terminal such cells are shown escaped instead. Only rows with the
// tab writer's escape byte (which no decoded answer holds) are laid out by it whole.
//
// Fresh memory is dear (a virtual machine may trap on each new page), so with KeepWithin the
// rows are kept in the answer itself, behind the point its decoding has passed. A row that no
// longer fits there ends the keeping: the rows kept stay (WriteKept), and the answer is read
// again from that row on (Resumable).
class ListPrinter {
 public:
  ListPrinter(std::string_view header, std::string_view rule, std::size_t budget);

  void KeepNone() {
    keep_none_ = true;
    keeping_ = false;
  }
  // Lets rows be kept in `answer` from byte `from` on, each leaving `margin` bytes before
  // where its element ends. The answer must outlive the printer.
  void KeepWithin(std::string& answer, std::size_t from, std::size_t margin);
  void Start();
  // A row whose element ends at byte `end` of the answer, the element before it (or the
  // list's opening) at `previous_end`.
  void Add(const std::vector<std::string>& cells, std::size_t previous_end, std::size_t end);
  // Whether every row added is kept, so that WriteAll can write the table.
  bool Kept() const { return keeping_; }
  // Whether the keeping ended at a row that the answer, written over before it, can only give
  // again from where the element before that row ended: ResumeAfter. The rows before it are
  // kept.
  bool Resumable() const { return resumable_; }
  std::size_t ResumeAfter() const { return resume_after_; }
  // Writes the column names, the rule and every row kept; false when standard output
  // refused it.
  bool WriteAll();
  // The second way: the column names and the rule, then each row as it comes, then Finish.
  void BeginRows();
  // After BeginRows, when Resumable: the rows kept.
  void WriteKept();
  void WriteRow(const std::vector<std::string>& cells);
  bool Finish();

 private:
  // Forgets the rows measured: only the column names and the rule count again.
  void measureHeading();
  void writeLine(const std::vector<std::string>& cells);
  // `plain`: the layout found every byte of the cells printable ASCII when it measured them.
  void writeLine(std::span<const std::string_view> cells, bool plain = false);
  bool passOn();
  // The cells as they are shown: escaped on a terminal.
  const std::vector<std::string>& shown(const std::vector<std::string>& cells);

  std::vector<std::string> header_;
  std::vector<std::string> rule_;
  platform::TableLayout layout_;
  const bool escape_cells_;
  std::vector<std::string> escaped_;
  std::vector<std::string_view> views_;  // the cells of a line given as strings
  const std::size_t budget_;
  bool keep_none_ = false;
  bool keeping_ = true;
  std::size_t kept_bytes_ = 0;
  // The rows kept in the answer: [room_from_, room_end_) of room_, written over once dirty_.
  char* room_ = nullptr;
  std::size_t room_from_ = 0;
  std::size_t room_end_ = 0;
  std::size_t margin_ = 0;
  bool dirty_ = false;
  bool resumable_ = false;
  std::size_t resume_after_ = 0;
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
// standard output, written as it goes: the head once the answer is judged, then each row
// re-encoded and masked, never the decoded list at once. Once closed, nothing is left for
// the end of the run.
class ListDocument {
 public:
  ListDocument(utils::Client& client, std::string_view key, bool keep);
  bool Keeps() const { return keep_; }
  // The counts and the list's key; with counts, "Scanned" and "Matched" follow "TotalCount".
  void Open(std::int64_t max, std::int64_t total, const std::optional<ListCounts>& counts);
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
  std::string key_;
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
// watch's filter keeps, when it has one. The watch hears of the rows once, in the first
// decoding; the second, when there is one, only writes.
template <class Row, ListKey Key, class Req>
platform::Status ShowList(utils::BaseClient& base, const ListShape<Row>& shape, const Req& request,
                          const ListWatch<Row>& watch = {}) {
  auto body = base.Client->Post(shape.action, request);
  if (!body) {
    utils::ReportCallError(body.error());
    return std::unexpected(ListFailed(shape.failure_log, body.error()));
  }
  using Answer = datas::Envelope<StreamedList<Row, Key>>;
  ListPrinter printer(shape.header, shape.rule, body->size());
  ListDocument document(*base.Client, Key.View(), watch.document);
  if (document.Keeps()) printer.KeepNone();
  // What a second reading puts before the element it starts at: the path to the list.
  const std::string resume_head = fmt::format(R"({{"Data":{{"{}":)", Key.View());
  // Rows are kept in the answer after the part an undecodable answer's message shows.
  printer.KeepWithin(*body, utils::kMaxShownBodyBytes, resume_head.size());
  std::vector<std::string> cells;
  // Judging rows against a pattern takes its time on long names: the run's time limit bounds
  // it like the request.
  const auto& deadline = base.Client->Limits.deadline;
  bool out_of_time = false;
  auto cellsOf = [&](const Row& row, ListCounts& counts) {
    if (watch.filter != nullptr) {
      out_of_time = out_of_time || (deadline && utils::SteadyClock::now() >= *deadline);
      if (out_of_time || !watch.filter->Matches(shape.facts(row))) return false;
    }
    shape.cells(row, ++counts.matched, cells);
    return true;
  };
  ListCounts counts;
  std::int64_t starts = 0;
  Answer answer;
  auto& items = answer.Data.Items;
  std::size_t previous_end = 0;    // where the element before ended, or the list opened
  std::int64_t resume_number = 0;  // the rows numbered before the one read again first
  items.start = [&] {
    counts = {};
    ++starts;
    previous_end = items.end;
    printer.Start();
    if (watch.start) watch.start();
  };
  items.element = [&](const Row& row) {
    ++counts.scanned;
    if (cellsOf(row, counts)) {
      const bool resumable = printer.Resumable();
      printer.Add(cells, previous_end, items.end);
      if (!resumable && printer.Resumable()) resume_number = counts.matched - 1;
      if (watch.shown) watch.shown(row);
    }
    previous_end = items.end;
  };
  if (auto decoded = utils::DecodeAnswerInto(*body, answer); !decoded) {
    return std::unexpected(ListFailed(shape.failure_log, decoded.error()));
  }
  if (out_of_time) {
    logging::Errorf("the time limit ran out filtering the list");
    return platform::Fail("the time limit ran out", platform::ErrorKind::kDeadline);
  }
  if (answer.Code != 0) {
    return std::unexpected(ListFailed(
        shape.failure_log, utils::ReportRefusal(answer.Code, utils::ShownBody(answer.Message))));
  }
  const auto& data = answer.Data;
  platform::console::Plain(shape.heading(data.TotalCount, data.MaxResults));
  std::optional<ListCounts> reported;
  if (watch.filter != nullptr) reported = counts;
  // A refused write is already on record for the exit status.
  if (printer.Kept()) {
    printer.WriteAll();
    std::string().swap(*body);
    document.Close();
  } else if (printer.Resumable()) {
    // The rows kept, then the rest of the list read from the row that did not fit. The list's
    // last spelling is the one that ended the keeping: a later start would have begun anew.
    printer.BeginRows();
    printer.WriteKept();
    // The element is preceded by the ',' after the one before it, or by the list's '['.
    std::size_t at = body->find_first_not_of(" \t\r\n", printer.ResumeAfter());
    if (at != std::string::npos && at >= resume_head.size()) {
      const std::size_t head = at - resume_head.size();
      body->replace(head, resume_head.size(), resume_head);
      (*body)[at] = '[';
      ListCounts written{.scanned = 0, .matched = resume_number};
      Answer again;
      again.Data.Items.element = [&](const Row& row) {
        if (cellsOf(row, written)) printer.WriteRow(cells);
      };
      (void)datas::Convert(std::string_view(*body).substr(head), again);
    }
    std::string().swap(*body);
    printer.Finish();
  } else {
    // Only the last start of the list counts, as in the first decoding.
    std::int64_t start = 0;
    auto begin = [&] {
      printer.BeginRows();
      document.Open(data.MaxResults, data.TotalCount, reported);
    };
    if (starts == 0) begin();
    ListCounts written;
    Answer again;
    again.Data.Items.start = [&] {
      if (++start == starts) begin();
    };
    again.Data.Items.element = [&](const Row& row) {
      if (start != starts || !cellsOf(row, written)) return;
      printer.WriteRow(cells);
      document.Add(row);
    };
    (void)utils::DecodeAnswerInto(*body, again);
    std::string().swap(*body);
    printer.Finish();
    document.Close();
  }
  if (reported) ReportScan(counts, data.TotalCount);
  return {};
}

}  // namespace cli
