#include "cli/list.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "logging/log.h"
#include "platform/console.h"
#include "platform/lang.h"
#include "platform/strings.h"

namespace cli {
namespace {

// The room the kept rows take at a time: pages count only once written, and few pieces leave
// few unused ends mapped ahead.
constexpr std::size_t kKeptPiece = 1024 * 1024;

std::vector<std::string> tabEndedCells(std::string_view line) {
  std::vector<std::string> cells;
  for (std::size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t')) {
    cells.emplace_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  return cells;
}

std::size_t takeCount(std::string_view& in) {
  std::size_t value = 0;
  for (unsigned shift = 0; !in.empty(); shift += 7) {
    auto byte = static_cast<unsigned char>(in.front());
    in.remove_prefix(1);
    value |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return value;
}

// A kept row is its cell count (doubled, plus one when every cell is printable ASCII), then
// each cell's length and bytes; counts and lengths take seven bits a byte, since most cells
// are short and the rows are held until the table is written. keptSize is what putRow writes.
std::size_t keptHead(const std::vector<std::string>& cells, bool plain) {
  return cells.size() * 2 + (plain ? 1 : 0);
}

std::size_t keptSize(const std::vector<std::string>& cells, bool plain) {
  auto countSize = [](std::size_t count) {
    std::size_t bytes = 1;
    for (; count >= 0x80; count >>= 7) ++bytes;
    return bytes;
  };
  std::size_t bytes = countSize(keptHead(cells, plain));
  for (const std::string& cell : cells) bytes += countSize(cell.size()) + cell.size();
  return bytes;
}

char* putCount(char* out, std::size_t count) {
  for (; count >= 0x80; count >>= 7) *out++ = static_cast<char>((count & 0x7F) | 0x80);
  *out++ = static_cast<char>(count);
  return out;
}

void putRow(char* out, const std::vector<std::string>& cells, bool plain) {
  out = putCount(out, keptHead(cells, plain));
  for (const std::string& cell : cells) {
    out = putCount(out, cell.size());
    platform::CopyShort(out, cell.data(), cell.size());
    out += cell.size();
  }
}

void appendRaw(std::string& out, std::span<const std::string_view> cells) {
  for (std::string_view cell : cells) out.append(cell).append("\t");
  out += '\n';
}

}  // namespace

void SetCells(std::vector<std::string>& cells, std::initializer_list<std::string_view> texts) {
  cells.resize(texts.size());
  auto text = texts.begin();
  for (std::string& cell : cells) platform::AssignText(cell, *text++);
}

ListPrinter::ListPrinter(std::string_view header, std::string_view rule, std::size_t budget)
    : header_(tabEndedCells(header)),
      rule_(tabEndedCells(rule)),
      escape_cells_(platform::console::OnTerminal()),
      budget_(budget) {
  measureHeading();
}

void ListPrinter::KeepWithin(std::string& answer, std::size_t from, std::size_t margin) {
  if (answer.size() <= from) return;
  room_ = answer.data();
  room_from_ = room_end_ = from;
  margin_ = margin;
}

void ListPrinter::Start() {
  kept_.clear();
  kept_bytes_ = 0;
  room_end_ = room_from_;
  resumable_ = false;
  keeping_ = !keep_none_;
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

void ListPrinter::Add(const std::vector<std::string>& row, std::size_t previous_end,
                      std::size_t end) {
  const std::vector<std::string>& cells = shown(row);
  const bool plain = layout_.Measure(cells);
  if (!keeping_) return;
  const std::size_t size = keptSize(cells, plain);
  if (room_ != nullptr) {
    if (room_end_ + size + margin_ <= end) {
      putRow(room_ + room_end_, cells, plain);
      room_end_ += size;
      dirty_ = true;
      return;
    }
    if (dirty_) {
      // The answer before this row is written over: it is read again from here.
      keeping_ = false;
      resumable_ = true;
      resume_after_ = previous_end;
      return;
    }
  }
  // Rows go into pieces of their own size: a buffer grown by doubling would copy them all
  // again and again, and for a while hold them twice.
  if (kept_.empty() || kept_.back().size() + size > kept_.back().capacity()) {
    kept_.emplace_back().reserve(std::max(size, kKeptPiece));
  }
  std::string& kept = kept_.back();
  const std::size_t before = kept.size();
  kept.resize(before + size);
  putRow(kept.data() + before, cells, plain);
  kept_bytes_ += size;
  if (kept_bytes_ > budget_) {
    // More than the answer itself: the rows are handed over again instead.
    keeping_ = false;
    std::vector<std::string>().swap(kept_);
  }
}

void ListPrinter::BeginRows() {
  layout_.BeginWriting();
  writeLine(header_);
  writeLine(rule_);
}

void ListPrinter::WriteRow(const std::vector<std::string>& row) { writeLine(shown(row)); }

bool ListPrinter::WriteAll() {
  BeginRows();
  WriteKept();
  return Finish();
}

void ListPrinter::WriteKept() {
  // The cells are read where they are kept.
  std::vector<std::string_view> cells;
  auto writeFrom = [&](std::string_view rest) {
    while (!rest.empty()) {
      const std::size_t head = takeCount(rest);
      cells.resize(head / 2);
      for (std::string_view& cell : cells) {
        std::size_t length = takeCount(rest);
        cell = rest.substr(0, length);
        rest.remove_prefix(length);
      }
      writeLine(cells, (head & 1) != 0);
    }
  };
  // The rows kept before the answer had room for them come first.
  for (std::string& piece : kept_) {
    writeFrom(piece);
    std::string().swap(piece);
  }
  kept_.clear();
  if (room_ != nullptr) writeFrom(std::string_view(room_ + room_from_, room_end_ - room_from_));
}

void ListPrinter::writeLine(const std::vector<std::string>& cells) {
  views_.assign(cells.begin(), cells.end());
  writeLine(std::span<const std::string_view>(views_));
}

void ListPrinter::writeLine(std::span<const std::string_view> cells, bool plain) {
  if (!layout_.Usable()) {
    appendRaw(out_, cells);
    return;
  }
  layout_.AppendLine(out_, cells, plain);
  if (out_.size() >= platform::kTablePiece) passOn();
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

ListDocument::ListDocument(utils::Client& client, std::string_view key, bool keep)
    : client_(client),
      keep_(keep && client.KeepDocuments),
      key_(key),
      out_(platform::console::DocumentPiece, /*mask=*/true) {}

void ListDocument::Open(std::int64_t max, std::int64_t total,
                        const std::optional<ListCounts>& counts) {
  if (!keep_) return;
  std::string head = fmt::format(R"({{"MaxResults":{},"TotalCount":{},)", max, total);
  if (counts)
    head += fmt::format(R"("Scanned":{},"Matched":{},)", counts->scanned, counts->matched);
  head += fmt::format(R"("{}":[)", key_);
  out_.Raw(head);
}

void ListDocument::Close() {
  if (!keep_) return;
  // A refused write is on record for the exit status.
  out_.Raw("]}\n");
  (void)out_.Flush();
  client_.LastDocument = platform::JsonDocument::Written();
}

void ReportScan(const ListCounts& counts, std::int64_t total) {
  std::string scanned = counts.scanned == 1 ? std::string("the newest run")
                                            : fmt::format("the {} newest runs", counts.scanned);
  std::string line =
      fmt::format("matched {} of {} (the workspace has {})", counts.matched, scanned, total);
  if (total > counts.scanned) line += "; older runs were not looked at";
  logging::Infof("{}", line);
  (void)platform::console::WriteAll(STDERR_FILENO, line + "\n");
}

std::string RunListHeading(std::int64_t total, std::int64_t max) {
  return platform::lang::Format("Total Application Num: 【{}】, List : 【{}】\n", total, max);
}

platform::Error ListFailed(std::string_view failure_log, platform::Error error) {
  if (!failure_log.empty()) logging::Errorf("{}: {}", failure_log, error.Message());
  return error;
}

}  // namespace cli
