#include "cli/list.h"

#include <fmt/format.h>

#include "logging/log.h"
#include "platform/console.h"

namespace cli {
namespace {

// How much laid-out text is gathered before it is written.
constexpr std::size_t kPiece = 64 * 1024;

std::vector<std::string> tabEndedCells(std::string_view line) {
  std::vector<std::string> cells;
  for (std::size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t')) {
    cells.emplace_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  return cells;
}

void appendRaw(std::string& out, const std::vector<std::string>& cells) {
  for (const std::string& cell : cells) out.append(cell).append("\t");
  out += '\n';
}

}  // namespace

ListPrinter::ListPrinter(std::string_view header, std::string_view rule)
    : header_(tabEndedCells(header)),
      rule_(tabEndedCells(rule)),
      escape_cells_(platform::console::OnTerminal()) {
  measureHeading();
}

void ListPrinter::Start() {
  if (writing_at_ >= 0) {
    ++writing_at_;
    return;
  }
  ++starts_;
  measureHeading();
}

void ListPrinter::measureHeading() {
  layout_.Reset();
  layout_.Measure(header_);
  layout_.Measure(rule_);
}

const std::vector<std::string>& ListPrinter::shown(const std::vector<std::string>& cells) {
  if (!escape_cells_) return cells;
  escaped_.resize(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    escaped_[i] = platform::console::VisibleCell(cells[i]);
  }
  return escaped_;
}

void ListPrinter::Measure(const std::vector<std::string>& cells) { layout_.Measure(shown(cells)); }

void ListPrinter::BeginWriting() {
  writing_at_ = 0;
  layout_.BeginWriting();
  writeLine(header_);
  writeLine(rule_);
}

bool ListPrinter::Writing() const { return writing_at_ == starts_; }

void ListPrinter::Write(const std::vector<std::string>& cells) {
  if (Writing()) writeLine(cells);
}

void ListPrinter::writeLine(const std::vector<std::string>& row) {
  const std::vector<std::string>& cells = shown(row);
  if (!layout_.Usable()) {
    appendRaw(out_, cells);
    return;
  }
  layout_.AppendLine(out_, cells);
  if (out_.size() >= kPiece) passOn();
}

bool ListPrinter::passOn() {
  if (!failed_ && !out_.empty()) failed_ = !platform::console::Plain(out_);
  out_.clear();
  return !failed_;
}

bool ListPrinter::Finish() {
  if (layout_.Usable()) return passOn();
  // Cells that hold the escape byte take part in the layout as the tab writer reads them,
  // which only it can do.
  platform::TabWriter writer;
  writer.Write(out_);
  std::string().swap(out_);
  if (failed_) return false;
  failed_ = !writer.FlushTo([](std::string_view piece) { return platform::console::Plain(piece); });
  return !failed_;
}

ListDocument::ListDocument(utils::Client& client, std::int64_t max, std::int64_t total,
                           std::string_view key)
    : client_(client),
      keep_(client.KeepDocuments),
      head_(fmt::format(R"({{"MaxResults":{},"TotalCount":{},"{}":[)", max, total, key)),
      out_(platform::console::DocumentPiece, /*mask=*/true) {}

void ListDocument::Open() {
  if (!keep_ || opened_) return;
  opened_ = true;
  out_.Raw(head_);
}

void ListDocument::Close() {
  if (!keep_) return;
  Open();
  out_.Raw("]}\n");
  // A refused write is on record for the exit status.
  out_.Flush();
  client_.LastDocument = platform::JsonDocument::Written();
}

std::string RunListHeading(std::int64_t total, std::int64_t max) {
  return fmt::format("Total Application Num: 【{}】, List : 【{}】\n", total, max);
}

platform::Error ListFailed(std::string_view failure_log, platform::Error error) {
  if (!failure_log.empty()) logging::Errorf("{}: {}", failure_log, error.Message());
  return error;
}

}  // namespace cli
