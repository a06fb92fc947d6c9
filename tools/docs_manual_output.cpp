// The manual's sections on what a run prints and how it ends: the JSON documents, the
// events, submissions with a key, the exit statuses.
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/engine_table.h"
#include "app/long_help.h"
#include "cli/argument_rules.h"
#include "datas/common.h"
#include "datas/engines.h"
#include "datas/logs.h"
#include "datas/options.h"
#include "datas/workspace.h"
#include "docs_manual.h"
#include "docs_shared.h"
#include "platform/record.h"

namespace docs {
namespace {

std::string KeysText(const std::vector<std::string_view>& keys) {
  std::string out;
  for (std::string_view key : keys) {
    if (!out.empty()) out += ", ";
    out += "\\fB" + Roff(key) + "\\fR";
  }
  return out;
}

template <class R>
std::string KeysOf() {
  return KeysText(app::RecordKeys<R>());
}

// The records of each engine's documents, then the lists' keys by engine.
// One record of the JSON OUTPUT list: its name, when it is shown, its keys.
std::string JsonRecordText(const app::JsonRecord& record) {
  if (record.keys == nullptr) return {};
  std::string out = ".TP\n.B " + Roff(record.what);
  if (!record.when.empty()) out += " \\fR" + Roff(record.when);
  return out + "\n" + KeysText(record.keys()) + "\n";
}

std::string EngineRecords() {
  std::string out;
  for (const app::Engine* engine : app::EnginesInManualOrder()) {
    for (const app::JsonRecord& record : engine->json) out += JsonRecordText(record);
  }
  std::vector<std::pair<std::string_view, std::vector<std::string>>> lists;
  for (const app::Engine* engine : app::EnginesInManualOrder()) {
    std::string name(engine->title.empty() ? engine->name : engine->title);
    if (!lists.empty() && lists.back().first == engine->list_key) {
      lists.back().second.push_back(name);
    } else {
      lists.push_back({engine->list_key, {name}});
    }
  }
  out += ".TP\n.B Lists\n\\fBMaxResults\\fR, \\fBTotalCount\\fR and the list: ";
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (i > 0) out += i == 1 ? ",\n" : ", ";
    out += "\\fB" + Roff(lists[i].first) + "\\fR (" + Listed(lists[i].second, ", ") + ")";
  }
  out += ", each entry a record as listed by\nthe service.\n";
  for (const app::Engine* engine : app::EnginesInManualOrder()) {
    out += JsonRecordText(engine->list_entry);
  }
  out += R"(A job\-run list with a filter also has \fBScanned\fR (the runs the answer held) and
\fBMatched\fR (those shown) after \fBTotalCount\fR; with \fB\-\-kill\-matching \-\-yes\fR
the document is instead a list of \fBJobRunId\fR, \fBOutcome\fR (\fBCancelled\fR,
\fBRefused\fR, also for an id no request can carry, which is not sent, or \fBEnded\fR:
not sent, the run had ended) and \fBMessage\fR, one per matching run; with \fB\-\-expect\fR
and another count of live matches, nothing is sent and no such list is written.
)";
  return out;
}

}  // namespace

std::string JsonSection() {
  std::string out = R"(.SH JSON OUTPUT
With
.BR "\-\-output json" ,
standard output holds exactly one JSON document and a line end once the action has gone
through, and nothing at all after a failure before a run exists (bad options or settings, a
refused submission).
Once a run exists (a submission was accepted, or
.B \-\-status
.I ID
.BR \-\-wait ),
standard output holds its document whatever the ending: the last record seen (the last
poll, or the submission's answer when no poll succeeded; at least
.BR JobRunId )
with one more key,
.BR Ending :
.BR {"ExitStatus": N ,
.BR \(dqReason\(dq: \(dq succeeded |\: failed |\: cancelled |\: timed\-out |\: interrupted |\: unknown\-outcome |\: wait\-failed |\: error \(dq,
.BR \(dqMessage\(dq: \(dq ... \(dq} .
A submission whose outcome is unknown (exit status 4) writes the
.B Ending
object alone.
Values of secret keys are masked as on the console.
The keys are those of the service's records, in this order; a key whose value is empty may
be left out where the record leaves it out.
)";
  out += EngineRecords();
  out += ".TP\n.B Workspace report\n" + KeysOf<datas::DetailWorkspaceResponseData>() + "\n";
  out += ".TP\n.B Driver log \\fR(without \\-\\-wait: the last page's account)\n" +
         KeysOf<datas::SparkLogResponseMetaV1>() + "\n";
  out += R"(.TP
.B Client version
\fBVersion\fR: the service's answer as text.
.TP
.B Kill, restart, suspend, volume create and delete, sync job create
)";
  out += KeysOf<datas::AnswerHead>() + "\n";
  return out;
}

// The events of --output jsonl and their keys.
std::string EventsSection() {
  return R"(.SH EVENTS
With
.BR "\-\-output jsonl" ,
for a submission,
.B \-\-status
.I ID
.B \-\-wait
or
.B \-\-logs
.I ID
.B \-f \-\-wait
of a )" + jobEngineTitles() +
         R"( run, standard output holds events, one JSON object a line, each
written as it happens; every other line goes to standard error.
Times are RFC 3339 in UTC with milliseconds
.RB ( 2026\-12\-16T06:12:18.123Z ).
.TP
.B submitted
The first line, as soon as the run exists (also when the wait follows a run that already
existed):
.BR schema " (1), " event ", " id ", " engine ", " time .
.TP
.B state
At each change of the run's state:
.BR event ", " id ", " state ", " time .
.TP
.B retry
For each transient failure ridden out while waiting:
.BR event ", " id ", " attempt " (1 for the first in a row), " reason ", " pause_ms ", " time .
.TP
.B log
For each line of the driver log:
.BR event ", " id ", " line .
.TP
.B idempotency
With a key
.RB ( \-\-idempotency\-key ),
what the look before sending decided, after the
.B submitted
line (or before
.B ended
when nothing was submitted):
.BR event ", " decision " (" submit ", " reuse ", " resubmit ", " refused " or " undecided "), " id
(the run that carries the key; null when none does).
.TP
.B ended
The last line, whatever the ending (errors, 124, 130 and 143 included):
.BR event ", " id ", " state ", " name " (null when unknown), " exit
(the process's exit status),
.BR reason " (as " Ending.Reason "), " message ", " time ", " record
(the service's last record of the run, as in JSON OUTPUT, whole whatever its size; {} when
none came).
A state, name or message from the service is cut as every shown value is.
.PP
A reader that goes away (\fB| head \-1\fR) ends the client with exit status 1; nothing is
cancelled.
Values of secret keys, of the secret options and of settings whose key names a secret are
masked.
)";
}

// What a key on a submission does, and what it cannot do.
std::string IdempotencySection() {
  return R"(.SH RETRIES THAT FIND THEIR OWN RUN
A submission of a )" +
         jobEngineTitles() + R"( run given
.B \-\-idempotency\-key
.I KEY
(or
.BR CUMULANE_IDEMPOTENCY_KEY ;
the option wins) and
.B \-\-name
carries the key as the last entry of its settings,
.B spark.cumulane.idempotencyKey=\fIKEY\fP
for Spark,
.B cumulane.idempotency\-key=\fIKEY\fP
for Flink and Ray, shown in clear; a
.B \-\-conf
entry of that name is refused.
Before sending, it lists the engine's
.B \-\-key\-scan
newest runs (default 200, at most 1000) and looks at those of the same name submitted within
.B \-\-key\-window
(default 24h, read in
.BR ServiceTimeZone );
Spark's list rows hold no settings, so each such Spark run is read, newest first, at most 20.
Then, said on standard error:
.TP
.B no run carries KEY
It submits, as without a key.
.TP
.B the newest run carrying KEY is live or succeeded
Nothing is sent; that run is shown as the submission's answer would show it (the JSON document
adds \fB"Reused":true\fR), and
.B \-\-wait
waits for it and exits by its ending.
.TP
.B the newest run carrying KEY failed or was cancelled
It submits again with the same key (\(lqthe earlier run jr\-1 Failed; submitting again\(rq);
with
.B \-\-key\-policy never\-rerun
it exits 2 instead, naming that run.
.TP
.B the look cannot rule KEY out
The list came back full, the workspace holds more runs and its oldest row is still inside the
window, or more than 20 Spark runs of the name are in it: nothing is sent, exit 1,
\(lqcould not rule out an earlier run with \-\-idempotency\-key KEY: raise \-\-key\-scan\(rq.
.PP
A look that fails (refused, unreadable, no answer) sends nothing and exits 1 (124 when
.B \-\-timeout
ran out).
After the submission one more look names any other run carrying the key that appeared
meanwhile (\(lqtwo runs carry \-\-idempotency\-key KEY: jr\-a, jr\-b\(rq); nothing is
cancelled and the exit status is unchanged.
.PP
The key protects sequential retries: a process that crashed, a machine that was lost, an
answer that never came (exit 4), a scheduler's retry of its task.
It cannot protect two callers at the same instant, which both find nothing and both submit:
only a token kept by the service could.
When the service's list lags behind its runs, a run submitted moments ago is not seen, and the
client submits: that is the limit of a look through the list.
)";
}

std::string ExitStatus() {
  return R"(.SH EXIT STATUS
.TP
.B 0
The action succeeded, or the usage text was asked for with
.BR \-h ,
.B \-help
or
.BR \-\-help .
.TP
.B 1
Any failure: no argument, unreadable settings, bad options, or an action that failed.
The reason is printed in red.
An answer with an HTTP status of 400 or more is never a success: when its body claims one
(a \fBCode\fR of 0, or none, as a gateway's busy page has), the red line names the status
and the body; a refusal with its own \fBCode\fR keeps the service's message.
A submission whose answer names no run is a failure too.
An unknown option within two edits of any option of the client, this engine's or
another's
.RB ( \-\-wiat ,
.BR \-\-jar ,
.BR \-\-name\-match )
is refused with the nearest one named (this engine's first on a tie):
\(lqunknown option \-\-name\-match (did you mean \-\-name\-matches?)\(rq.
Options of fewer than four letters, such as
.BR \-n ,
are matched exactly.
For Spark this holds before the application, whose own arguments are never judged.
Any other unknown option Spark skips is named on standard error
(\(lqignored unknown option: \-\-verbose\(rq); the other engines refuse it.
With
.BR \-\-kill\-matching
no argument may go unread: an unknown one, an application, or an option without its
value is refused before anything is listed.
.BR \-\-doctor ,
.B \-\-show\-config
and
.B \-\-init\-config
act on no command line that is refused.
The options for scripts count only as whole arguments, never inside another word, as
another option's value, or after a Spark application.
With
.BR \-\-wait ,
the wait ends with 1 when standard output refuses a line (its reader has gone).
A submission that could not be sent at all (a refused connection, an unknown host, a failed
TLS handshake) fails with 1 too.
A dry run
.RB ( \-\-dry\-run )
exits with 0 when the command line and the settings are valid, with 1 when not.
)";
}

// The endings the options for scripts add, and how a wait rides out transient failures.
std::string ScriptEndings() {
  return R"(.TP
.B 2
With
.BR \-\-wait :
the run failed (its state is Failed or Error, in any letter case, or a state nobody knows
on a run that has an end time); its
.B ErrorReason
follows the end line.
.TP
.B 3
With
.BR \-\-wait :
the run was cancelled, killed, stopped or suspended.
.TP
.B 4
A submission was sent and no answer came (the connection dropped or was reset, or the time
limit cut it), or, to a )" +
         jobEngineTitles() + R"( submission, none that can be read: a gateway's
HTTP 502 or 504 whose body has no
.B Code
(\(lq{"message":"Gateway Timeout"}\(rq), a 2xx answer that does not decode (an HTML page), a
status line that is not HTTP: \(lqthe service may have accepted this submission: look with
\-\-list before submitting again; with \-\-idempotency\-key the same command would find that
run itself\(rq, or with a key: \(lqthe service may have accepted this submission: the same
command with the same \-\-idempotency\-key finds that run or submits it again\(rq. A
refusal with its own
.B Code
stays 1. The submission is never sent twice.
.TP
.B 5
With
.BR \-\-wait :
the submission was accepted, so its run exists, but its ending could not be followed (the
status calls refused, or failing past the retries): the red line names the wait,
.BR WAIT ,
where the others name the action, and the next one names the run, which was submitted, and
says to look with
.B \-\-status
before submitting again; the reason is
.BR wait\-failed .
.B \-\-status
.I ID
.B \-\-wait
whose polls fail ends with 1: it started nothing.
.TP
.B 124
The time limit of
.B \-\-timeout
ran out; the run, if any, was left as it is, unless
.B \-\-cancel\-on\-exit
asked for its cancel.
.TP
.BR 130 ", " 143
With
.BR \-\-wait :
SIGINT or SIGTERM stopped the wait; the run goes on, unless
.B \-\-cancel\-on\-exit
asked for its cancel (one line says whether the service accepted it); a second signal
meanwhile ends the client at once.
A signal that comes while the output is stalled (a full pipe nobody reads) ends the run
with the same status within two seconds.
A signal while a submission is in flight stops its transfer; the service may have accepted
it, so the outputs say so as for 4, and the reason is
.BR unknown\-outcome .
A client started with SIGINT ignored (a background job of a non\-interactive shell) keeps
ignoring it.
.PP
No status is 99, which some schedulers read as \(lqskipped\(rq: a failure is never taken for
a task left out.
.PP
While waiting, each transient failure (a dropped connection, an HTTP 429 or 5xx answer, an
answer about another run) is said on standard error
(\(lqretrying in 3s: the service answered HTTP 503\(rq) and tried again; a
.B Retry\-After
header sets the next pause, at least what it asks and at most 60 seconds, never past
.BR \-\-timeout .
)";
}

}  // namespace docs
