#include "service/ui.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datas/secrets.h"
#include "platform/json_reader.h"
#include "platform/record.h"
#include "platform/strings.h"
#include "service/log_generator.h"

namespace service::ui {
namespace {

// Only inline styles may apply: a value that slipped through escaping still could not load
// or run anything.
constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="referrer" content="no-referrer">
)";

// The state classes are spelled exactly like the State texts, because stateBadge writes the state
// itself into the class attribute. A new state needs a colour rule here and an entry in kStyled
// there. The column-reverse of .logbox is what makes the box start at its bottom.
constexpr std::string_view kStyle = R"(<style>
body{margin:0;font:14px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif;color:#1f2328;background:#f5f6f8}
header{background:#1f2937;color:#f9fafb;padding:10px 24px;display:flex;gap:16px;align-items:baseline}
header a{color:#f9fafb;text-decoration:none;font-weight:600}
header span{color:#9ca3af}
main{max-width:1280px;margin:0 auto;padding:20px 24px}
h1{font-size:22px;margin:0 0 4px;word-break:break-all}
h2{font-size:16px;margin:24px 0 8px}
.sub{color:#57606a;margin:0 0 16px;word-break:break-all}
.card{background:#fff;border:1px solid #d8dee4;border-radius:6px;overflow:auto}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:6px 10px;border-bottom:1px solid #eaeef2;vertical-align:top}
tr:last-child th,tr:last-child td{border-bottom:0}
th{color:#57606a;font-weight:500;white-space:nowrap;width:1%}
thead th{background:#f6f8fa;width:auto}
td{word-break:break-all}
.none{color:#8c959f}
.state{display:inline-block;white-space:nowrap;padding:1px 8px;border-radius:10px;font-size:12px;font-weight:600;background:#eaeef2;color:#424a53}
.Running{background:#ddf4ff;color:#0550ae}
.Succeeded,.Finished{background:#dafbe1;color:#116329}
.Submitted,.Suspended{background:#fff8c5;color:#7d4e00}
.Cancelled,.Failed{background:#ffebe9;color:#a40e26}
.engine{text-transform:uppercase;font-size:11px;letter-spacing:.05em;color:#57606a}
.runs td{word-break:normal;white-space:nowrap}
.runs td.name{white-space:normal;word-break:break-all;min-width:12em}
.logbox{max-height:480px;overflow:auto;display:flex;flex-direction:column-reverse;background:#0d1117}
pre{margin:0;padding:12px;color:#e6edf3;font:12px/1.5 ui-monospace,"DejaVu Sans Mono",monospace;white-space:pre-wrap;word-break:break-all}
.note{color:#57606a;font-size:12px;margin:6px 0 0}
</style>
)";

// A path segment with every byte outside the unreserved set percent-encoded, so a run id of
// any characters links back to exactly that run.
std::string escapePathSegment(std::string_view text) {
  std::string out;
  // The byte is read as unsigned so that values from 0x80 up format as two hex digits rather than
  // as a negative number. A slash is encoded too and cannot split the segment: "a/b" becomes
  // "a%2Fb".
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// The result is a URL, not yet HTML; the caller still escapes it for the attribute it goes into.
std::string runHref(std::string_view id) { return "/ui/" + escapePathSegment(id); }

// A run's time read: the instant and the offset it was written in.
struct ReadTime {
  std::time_t instant = 0;
  long offset = 0;  // seconds east of UTC
};

// "2026-12-15 08:00:00" (or with a "T", a fraction, a "Z" or an offset such as "+08:00").
std::optional<ReadTime> readTime(std::string_view text) {
  std::tm tm{};
  std::string copy(text);
  const char* rest = strptime(copy.c_str(), "%Y-%m-%d", &tm);
  if (rest == nullptr || (*rest != ' ' && *rest != 'T')) return std::nullopt;
  rest = strptime(rest + 1, "%H:%M:%S", &tm);
  if (rest == nullptr) return std::nullopt;
  if (*rest == '.') {
    ++rest;
    while (*rest >= '0' && *rest <= '9') ++rest;
  }
  std::string_view zone(rest);
  if (zone.empty()) {
    tm.tm_isdst = -1;
    std::time_t instant = std::mktime(&tm);
    if (instant == -1) return std::nullopt;
    return ReadTime{instant, tm.tm_gmtoff};
  }
  long offset = 0;
  if (zone != "Z") {
    int hours = 0, minutes = 0;
    char sign = 0;
    char end = 0;
    if (std::sscanf(rest, "%c%2d:%2d%c", &sign, &hours, &minutes, &end) != 3 ||
        (sign != '+' && sign != '-') || zone.size() != 6 || hours > 23 || minutes > 59) {
      return std::nullopt;
    }
    offset = (sign == '-' ? -1 : 1) * (hours * 3600L + minutes * 60L);
  }
  std::time_t instant = timegm(&tm);
  if (instant == -1) return std::nullopt;
  return ReadTime{instant - offset, offset};
}

std::string zoneName(long offset) {
  if (offset == 0) return "UTC";
  long minutes = (offset < 0 ? -offset : offset) / 60;
  return fmt::format("UTC{}{:02}:{:02}", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

// An escaped value, or a grey dash for an empty one.
std::string cell(std::string_view value) {
  // Returns finished HTML for row or a table cell. Escaping it again would show the entities and
  // the span tag as text.
  return value.empty() ? std::string(R"(<span class="none">—</span>)") : EscapeHtml(value);
}

// "45 s", "2 min 5 s", "3 d 0 h 0 min 1 s".
std::string spanText(std::int64_t seconds) {
  std::string text;
  for (const auto& [unit, size] : {std::pair{"d", 86400}, {"h", 3600}, {"min", 60}}) {
    if (seconds >= size || !text.empty()) text += fmt::format("{} {} ", seconds / size, unit);
    seconds %= size;
  }
  return text + fmt::format("{} s", seconds);
}

// A time's cell: the time with its zone, or a grey dash when there is none.
std::string timeCell(std::string_view text) { return cell(ZonedTime(text)); }

std::string stateBadge(std::string_view state) {
  // The class only ever names a known state, never the run's own text.
  constexpr std::string_view kStyled[] = {kSubmitted, kRunning,  kSucceeded, kCancelled,
                                          kSuspended, kFinished, "Failed"};
  // Stays empty when nothing matches, so an unlisted state such as "Paused" gets the plain grey
  // badge with its own text, escaped.
  std::string_view style;
  for (auto known : kStyled) {
    if (known == state) style = known;
  }
  return fmt::format(R"(<span class="state {}">{}</span>)", style,
                     state.empty() ? std::string("unknown") : EscapeHtml(state));
}

// Takes the title as plain text and escapes it here, but inserts the body untouched, so whoever
// builds the body must have escaped every value in it.
std::string page(std::string_view title, std::string_view body, bool refresh) {
  std::string html(kHead);
  // The reload tag has to come before the head is closed; kHead leaves it open for this and for
  // the title and style.
  if (refresh)
    html += fmt::format("<meta http-equiv=\"refresh\" content=\"{}\">\n", kRefreshSeconds);
  html += fmt::format("<title>{} · cumulane-service</title>\n", EscapeHtml(title));
  html += kStyle;
  html += "</head>\n<body>\n<header><a href=\"/ui/\">cumulane-service</a>";
  html += "<span>local job service</span></header>\n<main>\n";
  html += body;
  html += "</main>\n</body>\n</html>\n";
  return html;
}

// One row of a two-column table; `value` is HTML already.
std::string row(std::string_view label, std::string_view value) {
  return fmt::format("<tr><th>{}</th><td>{}</td></tr>\n", label, value);
}

// A submitted value as text, read on from `reader`: lists one element a line, maps as
// "key = value" lines with the values of secret options masked, since these pages answer
// without a signature.
std::string parameterText(platform::JsonReader& reader) {
  using Kind = platform::JsonReader::Kind;
  // The reader moves forward only, so each case consumes the value it peeked at; otherwise the
  // caller's loop over elements or members would go on from the wrong place. The text returned is
  // still unescaped.
  switch (reader.Peek()) {
    case Kind::kString: {
      std::string text;
      reader.ReadString(text, nullptr);
      return text;
    }
    case Kind::kBool: {
      bool value = false;
      reader.ReadBool(value, nullptr);
      return value ? "true" : "false";
    }
    case Kind::kNumber: {
      std::int64_t value = 0;
      reader.ReadInt64(value, nullptr);
      return std::to_string(value);
    }
    case Kind::kArray: {
      std::string text;
      reader.BeginArray();
      while (reader.NextElement()) {
        // The line break goes between elements, not after them: ["a","b"] gives "a", a break, "b".
        // parametersTable later turns each break into a br tag.
        if (!text.empty()) text += '\n';
        text += parameterText(reader);
      }
      return text;
    }
    case Kind::kObject: {
      std::string text;
      reader.BeginObject();
      for (std::string_view member; reader.NextMember(member);) {
        std::string key(member);  // the reader's key lasts only until the value is read
        if (!text.empty()) text += '\n';
        std::string shown = parameterText(reader);
        // The value is turned into text before the key is checked, so a list or map under a secret
        // key is masked as one whole text.
        text += key + " = " + (datas::IsSecretOption(key) ? platform::Mask(shown) : shown);
      }
      return text;
    }
    case Kind::kNull:
      // The null must still be read to get past it. Its empty text ends up as the grey dash when
      // it is a top-level field.
      reader.ReadNull();
      return "";
    case Kind::kInvalid:
      break;
  }
  return "";
}

template <class S>
std::string parametersTable(const S& submission) {
  // The record's own field table names and orders the fields, for every engine alike.
  const std::string json = platform::ToJson(submission);
  platform::JsonReader reader(json);
  if (reader.Peek() != platform::JsonReader::Kind::kObject) {
    return R"(<p class="none">The submission cannot be shown.</p>)";
  }
  std::string rows;
  reader.BeginObject();
  for (std::string_view member; reader.NextMember(member);) {
    std::string key(member);
    std::string text = EscapeHtml(parameterText(reader));
    // What the submission left empty says nothing; only what it gave is shown.
    if (text.empty()) continue;
    std::string shown;
    for (char c : text) shown += c == '\n' ? std::string("<br>") : std::string(1, c);
    rows += row(EscapeHtml(key), shown);
  }
  return "<div class=\"card\"><table>\n" + rows + "</table></div>\n";
}

std::string logSection(Engine engine, const std::string& id, std::int64_t total) {
  const datas::JobEngineFacts& facts = datas::FactsOf(engine);
  std::string html = fmt::format("<h2 id=\"log\">{}</h2>\n", facts.log_title);
  // A negative total counts as an empty log.
  total = std::max<std::int64_t>(total, 0);
  if (total == 0) return html + "<div class=\"card logbox\"><pre>The log is empty.</pre></div>\n";
  // With a tail of 200 lines, a total of 1000 starts at index 800 and a total of 50 at index 0.
  const std::int64_t first = std::max<std::int64_t>(0, total - kLogTailLines);
  std::string lines;
  for (std::int64_t i = first; i < total; ++i) {
    // Each line is asked for by run id and zero-based index, so the cost of a page depends on the
    // tail's length and not on the log's.
    lines += EscapeHtml(LogLine(id, i, facts.log_source));
    lines += '\n';
  }
  // The box scrolls from its bottom, so the newest lines are in view without any script.
  html += "<div class=\"card logbox\"><pre>" + lines + "</pre></div>\n";
  html += fmt::format("<p class=\"note\">Lines {} to {} of {}.</p>\n", first + 1, total, total);
  return html;
}

// From the run's times; a run stopped without an end time (suspended, or a fixed run that
// was given none) has run as long as its record says.
template <class R>
std::string runningTimeOf(const R& run, Clock::time_point now) {
  bool running = platform::EqualFold(run.State, kRunning);
  if (!run.EndTime.empty() || running) {
    std::string ran = RunningTime(run.StartTime, run.EndTime, now);
    if (!ran.empty()) return run.EndTime.empty() ? ran + " so far" : ran;
  }
  return run.RunningTime > 0 ? spanText(run.RunningTime) : "";
}

template <class R>
std::string runBody(const R& run, std::int64_t log_total, Clock::time_point now) {
  constexpr Engine engine = kEngineOf<R>;
  std::string body;
  body += fmt::format("<h1>{}</h1>\n",
                      run.Name.empty() ? EscapeHtml(run.JobRunId) : EscapeHtml(run.Name));
  body += fmt::format("<p class=\"sub\"><span class=\"engine\">{}</span> run {} &nbsp; {}</p>\n",
                      EngineName(engine), EscapeHtml(run.JobRunId), stateBadge(run.State));

  std::string facts;
  facts += row("Run id", cell(run.JobRunId));
  facts += row("Name", cell(run.Name));
  facts += row("Engine", std::string(EngineName(engine)));
  facts += row("Workspace", cell(run.WorkspaceId));
  facts += row("State", stateBadge(run.State));
  if (!run.ErrorReason.empty()) facts += row("Error reason", cell(run.ErrorReason));
  if constexpr (requires { run.CodeType; }) {
    if (!run.CodeType.empty()) facts += row("Code type", cell(run.CodeType));
  }
  facts += row("Release version", cell(run.ReleaseVersion));
  facts += row("Submitted", timeCell(run.SubmitTime));
  facts += row("Started", timeCell(run.StartTime));
  facts += row("Ended", timeCell(run.EndTime));
  facts += row("Running time", cell(runningTimeOf(run, now)));
  facts += row("Compute units", fmt::format("{}", run.ResourceUsage));
  if constexpr (requires { run.GpuResourceUsage; }) {
    facts += row("GPUs", fmt::format("{}", run.GpuResourceUsage));
  }
  body += "<div class=\"card\"><table>\n" + facts + "</table></div>\n";
  body += "<h2>Submitted parameters</h2>\n" + parametersTable(SubmissionOf(run));
  body += logSection(engine, run.JobRunId, log_total);
  if (!IsFinalState(run.State)) {
    body += fmt::format(
        "<p class=\"note\">The run has not finished: this page reloads every {} seconds.</p>\n",
        kRefreshSeconds);
  }
  return body;
}

}  // namespace

// Works in one pass over the input, so the ampersands it adds are not escaped again. It must run
// once per value: a second call would turn "&amp;" into "&amp;amp;". Bytes of multi-byte UTF-8
// characters pass through unchanged.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ZonedTime(std::string_view text) {
  auto time = readTime(text);
  if (!time) return std::string(text);
  std::time_t wall = time->instant + time->offset;
  std::tm tm{};
  gmtime_r(&wall, &tm);
  char written[32];
  std::size_t n = std::strftime(written, sizeof written, "%Y-%m-%d %H:%M:%S", &tm);
  return fmt::format("{} {}", std::string_view(written, n), zoneName(time->offset));
}

std::string RunningTime(std::string_view start, std::string_view end, Clock::time_point now) {
  auto started = readTime(start);
  if (!started) return "";
  std::time_t until = Clock::to_time_t(now);
  if (!end.empty()) {
    auto ended = readTime(end);
    if (!ended) return "";
    until = ended->instant;
  }
  return spanText(std::max<std::int64_t>(0, until - started->instant));
}

std::string RunPage(const RunRecord& record, std::int64_t log_total, Clock::time_point now) {
  return std::visit(
      [&](const auto& run) {
        std::string title = run.Name.empty() ? run.JobRunId : run.Name;
        return page(title, runBody(run, log_total, now), !IsFinalState(run.State));
      },
      record);
}

std::string ListPage(const Page<RunRecord>& runs, std::string_view workspace,
                     std::optional<Engine> engine) {
  std::string what = engine ? fmt::format("{} runs", EngineName(*engine)) : "Runs";
  std::string body = fmt::format("<h1>{}</h1>\n<p class=\"sub\">", what);
  body += workspace.empty() ? "All workspaces" : "Workspace " + EscapeHtml(workspace);
  body += fmt::format(", newest first: {} in all.</p>\n", runs.total);
  if (runs.items.empty()) {
    body +=
        "<div class=\"card\"><table><tr><td class=\"none\">No runs yet.</td></tr>"
        "</table></div>\n";
    return page(what, body, false);
  }
  bool moving = false;
  std::string rows;
  for (const auto& record : runs.items) {
    std::visit(
        [&](const auto& run) {
          moving = moving || !IsFinalState(run.State);
          rows += fmt::format(
              "<tr><td><a href=\"{}\">{}</a></td><td class=\"name\">{}</td><td "
              "class=\"engine\">{}</td>"
              "<td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>\n",
              EscapeHtml(runHref(run.JobRunId)), EscapeHtml(run.JobRunId), cell(run.Name),
              EngineName(kEngineOf<std::decay_t<decltype(run)>>), stateBadge(run.State),
              timeCell(run.SubmitTime), timeCell(run.StartTime), timeCell(run.EndTime),
              cell(run.WorkspaceId));
        },
        record);
  }
  body +=
      "<div class=\"card\"><table "
      "class=\"runs\">\n<thead><tr><th>Run</th><th>Name</th><th>Engine</th>"
      "<th>State</th><th>Submitted</th><th>Started</th><th>Ended</th><th>Workspace</th>"
      "</tr></thead>\n<tbody>\n" +
      rows + "</tbody></table></div>\n";
  if (runs.total > static_cast<std::int64_t>(runs.items.size())) {
    body += fmt::format("<p class=\"note\">The newest {} are shown.</p>\n", runs.items.size());
  }
  return page(what, body, moving);
}

// Both arguments are plain text. The title is escaped here for the heading and separately by
// page() for the title tag, so callers pass it raw.
std::string MessagePage(std::string_view title, std::string_view message) {
  std::string body =
      fmt::format("<h1>{}</h1>\n<p class=\"sub\">{}</p>\n<p><a href=\"/ui/\">All runs</a></p>\n",
                  EscapeHtml(title), EscapeHtml(message));
  return page(title, body, false);
}

}  // namespace service::ui
