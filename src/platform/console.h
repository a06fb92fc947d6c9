// The one way text reaches standard output: plain text, and green or red lines that are
// coloured only on a terminal without NO_COLOR and with a TERM other than "dumb". A text or
// format of the client's own is written in the language asked for (platform/lang.h). On a
// terminal, control characters in what is shown become visible escapes, so text from the
// service cannot drive the terminal; a pipe or a file gets the bytes unchanged.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/lang.h"

namespace platform::console {

// Each writer returns false when standard output refused the text (see OutputFailed).

// Writes the text in one write; on a terminal with control characters made visible.
bool Plain(std::string_view text);
// Plain text from a format of the client's own, filled with values shown as they are.
template <class... Args>
bool PlainF(fmt::format_string<Args...> format, Args&&... args);
// Writes the bytes as they are, even on a terminal: text that is the user's own (the
// driver log of the user's application).
bool Raw(std::string_view text);
// One line in colour for a line written without formatting: a line feed is added when the
// text lacks one.
bool Green(std::string_view line);
bool Red(std::string_view line);
// One line in colour from a format: a line feed is added when the format lacks one,
// whatever the arguments end with.
template <class... Args>
bool GreenF(fmt::format_string<Args...> format, Args&&... args);
template <class... Args>
bool RedF(fmt::format_string<Args...> format, Args&&... args);

bool ColorEnabled();

// From now on every writer above writes to standard error (coloured only when that is a
// terminal), so that standard output holds nothing but the Document.
void DivertToStandardError();
// Back to standard output, for a diversion made on a guess that did not hold.
void UseStandardOutput();
// Writes one document and a line end to standard output, whatever the writers use.
bool Document(std::string_view json);
// Writes a piece of a document to standard output as it is, whatever the writers use.
bool DocumentPiece(std::string_view bytes);

// The text with every control character but line feed and tab (C0, DEL and C1) written
// as a visible escape: "\x1b", "\x7f", "\u009b". Without `keep_line_feeds`, line feeds are
// escaped too ("\x0a"), for text that must stay on one line.
std::string Visible(std::string_view text, bool keep_line_feeds = true);
// A table cell as a terminal shows it: every control character escaped, tabs, line feeds
// and carriage returns too ("\x09", "\x0a", "\x0d"), so that the cell keeps to its line and
// the layout counts what is seen.
std::string VisibleCell(std::string_view text);
// Whether the console's text goes to a terminal (where it is shown with Visible).
bool OnTerminal();

// True once a write to standard output has failed; the process then ends with status 1
// and a log record says why (as a failed write must not pass for success). Standard error
// failing while it takes the lines beside a document is only logged.
bool OutputFailed();
// Whether standard output is a pipe whose reader has gone, seen without writing to it.
bool StandardOutputReaderGone();
// Called once per stream, at its first failed write, with the stream and the reason
// ("standard output: Broken pipe"); the log facility sets it.
void SetFailureReport(std::function<void(std::string_view reason)> report);

// Replaces standard output for tests; pass an empty function to restore it.
using Sink = std::function<void(std::string_view)>;
void SetSinkForTest(Sink sink);

// Writes all of the bytes to a descriptor, retrying partial writes; false on failure. On a
// terminal's standard output or error, a status line that stands is cleared first.
bool WriteAll(int fd, std::string_view bytes);

// A line shown in place at the foot of a terminal's standard error (how far a long task has
// come), replacing the one before; nothing where standard error is no terminal. Whatever is
// written to the terminal next, through any writer here, clears it first, so that no line
// is glued to it.
void ShowStatusLine(std::string_view line);
void ClearStatusLine();

namespace detail {
bool ColouredLine(bool green, std::string_view text, bool add_line_feed);
}

// The line feed is added or not as the client's own format asks; its English pair ends
// as it does.
template <class... Args>
bool GreenF(fmt::format_string<Args...> format, Args&&... args) {
  fmt::string_view written = format;
  std::string_view shape(written.data(), written.size());
  return detail::ColouredLine(true, lang::Format(format, std::forward<Args>(args)...),
                              !shape.ends_with('\n'));
}

template <class... Args>
bool RedF(fmt::format_string<Args...> format, Args&&... args) {
  fmt::string_view written = format;
  std::string_view shape(written.data(), written.size());
  return detail::ColouredLine(false, lang::Format(format, std::forward<Args>(args)...),
                              !shape.ends_with('\n'));
}

template <class... Args>
bool PlainF(fmt::format_string<Args...> format, Args&&... args) {
  return Plain(lang::Format(format, std::forward<Args>(args)...));
}

}  // namespace platform::console
