// Writes, at build time, the manual page of cumulane-submit and its bash and zsh completion
// from the engine table: each engine's help text and the option names its scanner acts on,
// so neither the manual nor the completion can drift from the command line.
// Usage: cumulane-docs VERSION OUTDIR, or cumulane-docs --table for the tests: the engine
// table as lines of words.

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/engines.h"
#include "app/long_help.h"
#include "cli/options.h"
#include "datas/common.h"
#include "datas/engines.h"
#include "datas/logs.h"
#include "datas/options.h"
#include "datas/workspace.h"
#include "platform/record.h"

namespace {

// "Spark, Flink or Ray", from the job engines' rows.
std::string jobEngineTitles() { return std::string(datas::kJobEngineTitles); }

// The row of an option, or none for a word the rows do not know ("-help").
const datas::OptionSpec* Row(std::string_view name) { return datas::FindOption(name); }

// What the manual says of an option where the engine's help text is silent.
std::string_view RowHelp(std::string_view name) {
  const datas::OptionSpec* option = Row(name);
  return option != nullptr ? option->help : std::string_view();
}

// Text as a roff input line: backslashes and dashes escaped, a leading dot or quote guarded.
std::string Roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string OptionItem(std::string_view name, std::string_view kind, std::string_view text) {
  std::string out = ".TP\n";
  out += kind.empty() ? ".B " + Roff(name) : ".BI " + Roff(name) + " \" " + Roff(kind) + "\"";
  out += "\n" + Roff(text.empty() ? "(no description)" : text) + "\n";
  return out;
}

// The engine's options: its help text, then what it acts on that the help text leaves out.
std::string EngineSection(const app::Engine& engine) {
  std::string out = ".SS \"" + std::string(engine.name) + " engine";
  out += engine.is_default ? " (the default)\"\n" : "\"\n";
  for (const app::HelpEntry& entry : app::ParseHelp(engine.help())) {
    std::string text = entry.text.empty() ? std::string(RowHelp(entry.name)) : entry.text;
    out += OptionItem(entry.name, entry.kind, text);
  }
  for (std::string_view name : app::OptionsBeyondHelp(engine)) {
    bool takes_value = !datas::TakesNoValue(*Row(name), engine.id);
    out += OptionItem(name, takes_value ? "value" : "", RowHelp(name));
  }
  return out;
}

// The options every job engine takes for scripts.
std::string ScriptSection() {
  std::string out = ".SS \"Options for scripts (every engine)\"\n";
  for (const datas::OptionSpec& option : datas::Options()) {
    if (option.for_scripts) out += OptionItem(option.name, option.shown_kind, option.help);
  }
  return out;
}

const app::Engine& DefaultEngine() {
  for (const app::Engine& engine : app::Engines()) {
    if (engine.is_default) return engine;
  }
  return app::Engines()[0];
}

// "a, b and c", or "a, b, c" with `last` the same as the others.
std::string Listed(const std::vector<std::string>& items, std::string_view last = " and ") {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? std::string(last) : std::string(", ");
    out += items[i];
  }
  return out;
}

// What the engines work on: titled engines that work on the same thing together ("Spark,
// Flink and Ray job runs"), each other one with its engine value.
std::string WhatEnginesManage() {
  struct Group {
    std::string_view manages;
    std::vector<std::string> titles;  // empty: an engine known by its value
    std::string_view name;
  };
  std::vector<Group> groups;
  for (const app::Engine* engine : app::EnginesInManualOrder()) {
    bool joins = !engine->title.empty() && !groups.empty() && !groups.back().titles.empty() &&
                 groups.back().manages == engine->manages;
    if (joins) {
      groups.back().titles.emplace_back(engine->title);
    } else if (engine->title.empty()) {
      groups.push_back({engine->manages, {}, engine->name});
    } else {
      groups.push_back({engine->manages, {std::string(engine->title)}, engine->name});
    }
  }
  std::string out;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const Group& group = groups[i];
    if (i > 0) out += i + 1 == groups.size() ? "\nand " : ", ";
    if (group.titles.empty()) {
      out += Roff(group.manages) + " (engine\n.BR " + Roff(group.name) + " )";
    } else {
      out += Roff(Listed(group.titles)) + " " + Roff(group.manages);
    }
  }
  return out + ".\n";
}

// The names "--engine" and EngineType take, in the order of the manual, then `after`.
std::string EngineSpellings(std::string_view after) {
  std::vector<std::string> names;
  bool every_case = true;
  for (const app::Engine* engine : app::EnginesInManualOrder()) {
    if (engine->spellings[0].empty()) continue;
    names.push_back(Roff(engine->spellings[0]));
    every_case = every_case && engine->any_case;
  }
  std::string out = ".BR ";
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) out += k + 1 == names.size() ? " \" or \" " : " \", \" ";
    out += names[k];
  }
  return out + " \"" + (every_case ? ", each in any letter case" : "") + std::string(after) +
         "\"\n";
}

// The engine values a connection file may name.
std::string EngineTypes() {
  return "(one of\n" + EngineSpellings(";") + "empty or absent means " +
         std::string(DefaultEngine().title) + ", any other value is a settings error).\n";
}

// The engines that create something other than a job run when no action is given.
std::string WhatOthersCreate() {
  std::vector<const app::Engine*> creating;
  for (const app::Engine* engine : app::EnginesInManualOrder()) {
    if (!engine->creates.empty()) creating.push_back(engine);
  }
  std::string out;
  std::vector<std::string> things;
  for (std::size_t i = 0; i < creating.size(); ++i) {
    if (i > 0) out += i + 1 == creating.size() ? "and\n" : ",\n";
    bool last = i + 1 == creating.size();
    out += (last ? ".BR " : ".B ") + Roff(creating[i]->name) + (last ? " ,\n" : "\n");
    things.push_back(std::string(creating[i]->creates));
  }
  return out + "creates " + Listed(things, " or ");
}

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

// The name, synopsis and description: what the engines work on and how one is chosen.
std::string NameAndSynopsis(std::string_view version) {
  std::string out;
  out += ".\\\" Generated by cumulane-docs from the engine table; do not edit.\n";
  out += ".TH CUMULANE-SUBMIT 1 \"\" \"cumulane-submit " + Roff(version) + "\" \"User Commands\"\n";
  out += R"(.SH NAME
cumulane\-submit \- submit and manage jobs of the Cumulane big\-data job service
.SH SYNOPSIS
.B cumulane\-submit
.RB [ \-\-engine
.IR engine ]
.RI [ option " ...]"
.RI [ app.py | app.jar
.RI [ app\-argument " ...]]"
.br
.B cumulane\-submit
.BR \-h " | " \-help
)";
  return out;
}

std::string Description() {
  std::string out = R"(.SH DESCRIPTION
.B cumulane\-submit
turns its options into signed requests to the HTTP API of the Cumulane managed big\-data
job service and prints the answers as one\-line messages, record dumps and tables.
Each run performs one action of one engine:
)";
  out += WhatEnginesManage();
  out += R"(.PP
The engine comes from
.B EngineType
in the connection file (empty or absent: )" +
         std::string(DefaultEngine().title) + R"();
the first
.B \-\-engine NAME
or
.B \-\-engine=NAME
on the command line overrides it for one run.
Both take
)";
  out += EngineSpellings(".");
  out += R"(Any other value is refused before anything is sent, exit status 1: on the command line
as an argument error, in the file as a settings error.
.PP
Options are written
.B \-\-name value
or
.BR \-\-name=value .
A run without an action option submits a job run (or, for
)";
  out += WhatOthersCreate();
  out += R"().
For Spark, the first argument that is no option and ends in
.B .py
or
.B .jar
is the application resource; the arguments after it go to the application unchanged.
.PP
With no argument at all,
.B cumulane\-submit
prints the usage text of every engine and exits with status 1; with the single argument
.B \-h
or
.B \-help
it prints the same text and exits with status 0.
.B \-\-help
alone, or after
.BI \-\-engine " name" ,
prints the client's version, the same text, then every option the text leaves out, each with
its line of help, and exits with status 0.
.SH OPTIONS
)";
  return out;
}

// The environment and the files read, the connection file's engine values among them.
// The one precedence every setting follows, first in ENVIRONMENT.
std::string SettingsPrecedence() {
  return R"(.SH ENVIRONMENT
The settings of a run come from one precedence, for every setting:
.B \-\-profile
on the command line, then the
.B CUMULANE_*
setting variables, then
.BR CUMULANE_PROFILE ,
.BR CUMULANE_CONFIG_DIR ,
.BR SPARK_CONF_DIR ,
.I ./../conf
and last the default profile folder
.IR ${XDG_CONFIG_HOME:\-$HOME/.config}/cumulane/default ,
read only when nothing names a folder and
.I ./../conf
holds no
.IR connection.properties .
An empty variable counts as unset.
)";
}

std::string EnvironmentVariables() {
  return R"(.TP
.B SPARK_CONF_DIR
The configuration directory; when absent or empty,
.I ./../conf
relative to the working directory.
.TP
.B CUMULANE_CONFIG_DIR
A configuration directory that wins over
.BR SPARK_CONF_DIR .
.TP
.B CUMULANE_PROFILE
The profile whose folder
.I ${XDG_CONFIG_HOME:\-$HOME/.config}/cumulane/NAME
holds the settings files, as
.B \-\-profile
names one; it cannot go with the key pair variables unless
.B \-\-profile
is given.
The other
.B CUMULANE_*
setting variables win over its values, and each says so on standard error.
When a profile or a
.B CUMULANE_*
variable chose a setting, a failed request is followed on standard error by a line
naming the profile, the endpoint (its password masked) and the workspace.
.TP
.BR CUMULANE_ACCESS_KEY_ID ", " CUMULANE_ACCESS_KEY_SECRET
The key pair, only together; they override the settings file unless
.B \-\-profile
is given (which says on standard error what it overrode).
With no settings file at all, they and the variables below are the whole settings.
.TP
.BR CUMULANE_REGION ", " CUMULANE_ENDPOINT ", " CUMULANE_WORKSPACE_ID
Each overrides one setting of the file.
.TP
.B CUMULANE_IDEMPOTENCY_KEY
The key of a )" +
         jobEngineTitles() + R"( submission when
.B \-\-idempotency\-key
is not given (see RETRIES THAT FIND THEIR OWN RUN); other actions and engines ignore it.
.TP
.BR http_proxy ", " https_proxy ", " all_proxy ", " no_proxy
The proxy of the requests, read by libcurl; upper case
.B HTTP_PROXY
is ignored.
.TP
.B QZV_SPARK_SUBMIT_LOG_LEVEL
The level of the diagnostic log, from 0 (everything) to 6 (nothing).
Text that is no number, and the empty value, mean 0.
.TP
.B NO_COLOR
When set, console lines are not coloured.
.TP
.B TERM
When
.BR dumb ,
console lines are not coloured.
Colour is used only when standard output is a terminal.
.TP
.B CUMULANE_LANG
When
.BR en ,
the client's own console texts (progress and failure lines, table headers and row
labels) are in English; their full-width brackets become
.B [
and
.BR ] ,
their full-width colon and comma an ASCII colon or comma and a blank.
Values from the service or the command line are shown as they are, and JSON documents,
requests, the log and exit statuses stay the same.
Any other value, or none, keeps the Chinese texts;
.B LANG
and
.B LC_*
are not read.
.TP
.BR CURL_CA_BUNDLE ", " SSL_CERT_FILE
A PEM file of certificate authorities to trust for
.B https://
endpoints instead of the system's store; the first one set and not empty wins.
)";
}

std::string Files() {
  std::string out = R"(.SH FILES
.TP
.I $SPARK_CONF_DIR/connection.properties
The connection settings, a TOML document despite its name.
Its table
.B [Properties]
holds the strings
.BR AccessKeyId ,
.BR AccessKeySecret ,
.BR Region ,
.B Endpoint
(empty: a plain http address built from the region),
.BR WorkspaceId ,
.B ReleaseVersion
and
.B EngineType
)";
  out += EngineTypes();
  out += R"(The optional string
.B ServiceTimeZone
names the zone in which the service's times without a zone are read by the filters of
.BR \-\-list :
.B UTC
(the default, also when absent or empty), a fixed offset such as
.BR +08:00 ,
or a zone name of the system's time\-zone data such as
.B Asia/Shanghai
(a file of zone data below
.B TZDIR
or
.IR /usr/share/zoneinfo ;
a folder such as
.BR Asia ,
a link out of it or a path through
.B ..
is no zone);
an unknown zone is an error whenever a time filter is given.
Times that carry an offset are read with it; older clients ignore the key.
.TP
.I $SPARK_CONF_DIR/appversion
The client's version: the first word of the file.
.TP
.I ${XDG_CONFIG_HOME:\-$HOME/.config}/cumulane/NAME/
A profile, chosen by
.B \-\-profile
or
.BR CUMULANE_PROFILE :
the same two files; the profile
.B default
is read when nothing names a folder and
.I ./../conf
holds no connection file.
Completion offers the names of these folders.
.TP
.I FILE \fR(\fB\-\-from\-file\fR)
A job file: one Spark, Flink or Ray submission as TOML. Its keys are the options' names
without the dashes; an option without a value is
.BR true ,
an option given several times or taking a comma list is an array of strings,
.B engine
names the engine, and Spark's application is
.B resource
with its arguments
.BR args .
A table
.B [target.NAME]
holds the same keys (and
.BR profile ,
which chooses the settings as
.B \-\-profile
does) and is applied over the top level by
.BR "\-\-target NAME" .
One precedence: the command line, then the target, then the file, then the option's default;
an option on the command line replaces the file's value whole, a list's included.
The values meet the command line's checks and give the same request.
An unknown key (with the key it is near), another engine's key, a value of the wrong type, a
file that is no TOML or larger than 1 MiB, an unknown target, and a secret (a
.B conf
entry whose key names one,
.BR token ,
.BR zo7\-secret\-key )
are refused with one red line naming the file, the line and the key; nothing is sent.
.B \-\-show\-job
prints each resolved option, its value (secrets as ******) and its source
.RB ( "file jobs/nightly.toml:7" ,
.BR "target prod" ,
.BR "command line" ,
and with
.B \-\-rerun ID
.BR "run ID" ,
below the file);
with
.B \-\-output json
an object of
.BR {"option":{"Value","Source"}} ,
with
.B \-\-output toml
the job as a job file, each secret left out with a comment saying so.
.TP
.I ./log.log
The diagnostic log in the working directory, rotated at 200 MB; it never holds a secret
in clear.
)";
  return out;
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

// Examples and related pages.
std::string Examples() {
  return R"(.SH EXAMPLES
Start the local stand\-in service and point the connection file at the address it prints:
.PP
.RS
.EX
cumulane\-service \-\-listen 127.0.0.1:0 \-\-conf\-dir conf
export SPARK_CONF_DIR=$PWD/conf
.EE
.RE
.PP
Submit a Spark job run, then follow it:
.PP
.RS
.EX
cumulane\-submit \-\-driver\-cores 1 \-\-driver\-memory 1g \-\-executor\-cores 1 \e
    \-\-executor\-memory 2g \-\-num\-executors 2 \-\-name pi app.py 100
cumulane\-submit \-\-status jr\-1234
cumulane\-submit \-\-logs jr\-1234 \-n 100 \-f
cumulane\-submit \-\-list 20
.EE
.RE
.PP
Submit a job kept in a file, for one of its targets, after a look at what it resolves to:
.PP
.RS
.EX
cumulane\-submit \-\-from\-file examples/nightly.toml \-\-target prod \-\-show\-job
cumulane\-submit \-\-from\-file examples/nightly.toml \-\-target prod \-\-num\-executors 8
.EE
.RE
.PP
Submit an earlier run again, as the service keeps its submission, with one field changed:
.PP
.RS
.EX
cumulane\-submit \-\-rerun jr\-1234 \-\-executor\-memory 8g \-\-dry\-run
.EE
.RE
.PP
Work with another engine for one run:
.PP
.RS
.EX
cumulane\-submit \-\-engine ray \-\-list
cumulane\-submit \-\-engine velk \-\-name data \-\-sub\-path /data/ \-\-storage\-size 10Gi
cumulane\-submit \-\-engine flink \-\-kill jr\-1,jr\-2
.EE
.RE
.PP
In a script: submit, wait for the end at most an hour, and read the final state:
.PP
.RS
.EX
cumulane\-submit \-\-wait \-\-timeout 1h \-\-output json \-\-driver\-cores 1 \e
    \-\-driver\-memory 1g \-\-executor\-cores 1 \-\-executor\-memory 2g \e
    \-\-num\-executors 2 \-\-name nightly app.py | jq \-r '.JobRunId + " " + .Ending.Reason'
.EE
.RE
.PP
The ids of the latest runs, per engine (Spark spells the key its own way):
.PP
.RS
.EX
cumulane\-submit \-\-list 50 \-\-output json | jq \-r '.JobRuns[].jobRunId'
cumulane\-submit \-\-engine flink \-\-list 50 \-\-output json | jq \-r '.JobRuns[].JobRunId'
cumulane\-submit \-\-engine ray \-\-list 50 \-\-output json | jq \-r '.JobRuns[].JobRunId'
.EE
.RE
.SH SEE ALSO
.BR cumulane\-service (1)
)";
}

std::string CompletionNotes();

std::string ManPage(std::string_view version) {
  std::string out = NameAndSynopsis(version) + Description();
  for (const app::Engine& engine : app::Engines()) out += EngineSection(engine);
  out += ScriptSection();
  out += JsonSection();
  out += EventsSection();
  out += IdempotencySection();
  out += SettingsPrecedence() + EnvironmentVariables() + Files();
  return out + ExitStatus() + ScriptEndings() + CompletionNotes() + Examples();
}

// The options an engine acts on, then the options for scripts every engine takes.
std::vector<std::string_view> EngineOptions(const app::Engine& engine) {
  std::vector<std::string_view> names = engine.options();
  for (const datas::OptionSpec& option : datas::Options()) {
    if (option.for_scripts && !cli::Contains(names, option.name)) names.push_back(option.name);
  }
  return names;
}

std::vector<std::string_view> NoValue(const app::Engine& engine) {
  return app::NoValueOptions(engine);
}

// Every option any engine acts on, "--engine" first, in the order the engines list them.
std::vector<std::string_view> AllOptions() {
  std::vector<std::string_view> all{"--engine"};
  for (const app::Engine& engine : app::Engines()) {
    for (std::string_view name : EngineOptions(engine)) {
      if (!cli::Contains(all, name)) all.push_back(name);
    }
  }
  return all;
}

std::string Joined(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::string_view name : names) {
    if (!out.empty()) out += ' ';
    out += name;
  }
  return out;
}

// A shell case pattern matching the engine's "--engine" spellings.
std::string SpellingPattern(const app::Engine& engine) {
  std::string out;
  for (std::string_view spelling : engine.spellings) {
    if (spelling.empty()) continue;
    if (!out.empty()) out += '|';
    for (char c : spelling) {
      if (engine.any_case && std::isalpha(static_cast<unsigned char>(c))) {
        out += '[';
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out += ']';
      } else {
        out += c;
      }
    }
    if (engine.any_case) break;  // one pattern covers every case
  }
  return out;
}

// The engines "--engine" can choose, by the name the completion offers.
std::vector<std::string_view> ChoosableEngines() {
  std::vector<std::string_view> names;
  for (const app::Engine& engine : app::Engines()) {
    if (!engine.spellings[0].empty()) names.push_back(engine.spellings[0]);
  }
  return names;
}

// Options that take no value for some engine: with no engine chosen, a word after them may
// be the application resource.
std::vector<std::string_view> AnyNoValue() {
  std::vector<std::string_view> names;
  for (const app::Engine& engine : app::Engines()) {
    for (std::string_view name : NoValue(engine)) {
      if (!cli::Contains(names, name)) names.push_back(name);
    }
  }
  return names;
}

// A shell case pattern matching the options whose values the shell completes the same way.
std::string CompletedBy(datas::Completion completion) {
  std::string out;
  for (const datas::OptionSpec& option : datas::Options()) {
    if (option.completion != completion) continue;
    if (!out.empty()) out += '|';
    out += option.name;
  }
  return out;
}

// The options whose values the shell completes from a list of words, with their words.
std::vector<std::pair<std::string_view, std::string>> ValueWords() {
  std::vector<std::pair<std::string_view, std::string>> cases;
  for (const datas::OptionSpec& option : datas::Options()) {
    if (option.completion == datas::Completion::kEngines) {
      cases.emplace_back(option.name, Joined(ChoosableEngines()));
    } else if (option.completion == datas::Completion::kWords) {
      cases.emplace_back(option.name, std::string(option.words));
    }
  }
  return cases;
}

// Option names in bold, "a, b and c".
std::string BoldNames(const std::vector<std::string_view>& names) {
  std::vector<std::string> bold;
  for (std::string_view name : names) bold.push_back("\\fB" + Roff(name) + "\\fR");
  return Listed(bold);
}

std::vector<std::string_view> NamesCompletedBy(datas::Completion completion) {
  std::vector<std::string_view> names;
  for (const datas::OptionSpec& option : datas::Options()) {
    if (option.completion == completion) names.push_back(option.name);
  }
  return names;
}

// What the completions offer, and how they come by the run ids.
std::string CompletionNotes() {
  std::vector<std::string_view> worded;
  for (const auto& [name, words] : ValueWords()) worded.push_back(name);
  std::vector<std::string_view> runs = NamesCompletedBy(datas::Completion::kRun);
  for (std::string_view name : NamesCompletedBy(datas::Completion::kRuns)) runs.push_back(name);
  std::string out = R"(.SH NOTES
The bash and zsh completions offer the options of the engine named by
.B \-\-engine
on the line, else of every engine, zsh with the help of each beside it; the values of
)";
  out += BoldNames(worded) + ", also joined as in\n.BR \\-\\-output=json ;\n";
  out += "file names and profile names; and after " + BoldNames(runs) + " (after a comma too)\n";
  out += R"(the ids of the 20 newest runs, zsh with each run's name and state beside its id.
For these the completion runs
.B cumulane\-submit \-\-list 20 \-\-output json \-\-timeout 1s
once, with the
.B \-\-engine
and
.B \-\-profile
the line holds and its log off, and waits a second at most: when the call fails, nothing is
offered and nothing is said.
The bash completion is loaded by the
.B bash\-completion
package.
)";
  return out;
}

// Reads the one-line JSON document of a list and prints, for each of its first 20 job runs,
// the id, then a colon and the run's name and state when it has any. An id that a shell word
// cannot hold as it stands is left out, and so is a character that would steer the
// terminal. The keys are those of the job-run lists' records: Flink's and Ray's, else
// Spark's. Plain POSIX awk, read byte by byte, so that any awk a machine has will do.
constexpr std::string_view kRunsProgram =
    R"awk(BEGIN { for (c = 32; c < 127; c++) ascii[sprintf("%04x", c)] = sprintf("%c", c) }
{
  s = $0; n = length(s); d = 0; list = 0; run = 0; shown = 0
  for (i = 1; i <= n; i++) {
    c = substr(s, i, 1)
    if (c == "\"") {
      v = ""
      for (i++; i <= n && (c = substr(s, i, 1)) != "\""; i++) {
        if (c == "\\") {
          c = substr(s, ++i, 1)
          if (c == "u") {
            h = tolower(substr(s, i + 1, 4)); i += 4
            c = (h in ascii) ? ascii[h] : (h < "0020" || h == "007f") ? " " : "?"
          } else if (c != "\"" && c != "\\" && c != "/") {
            c = " "
          }
        }
        v = v c
      }
      for (j = i + 1; substr(s, j, 1) ~ /[ \t\r\n]/; j++) ;
      if (substr(s, j, 1) == ":") key[d] = v
      else if (run && d == 3) field[key[3]] = v
    } else if (c == "{" || c == "[") {
      d++
      if (d == 2) list = c == "[" && key[1] == "JobRuns"
      if (d == 3 && list) { run = 1; split("", field) }
    } else if (c == "}" || c == "]") {
      if (d == 3 && run) { run = 0; show() }
      d--
    }
  }
}
function show(  id, name, state, desc) {
  id = ("JobRunId" in field) ? field["JobRunId"] : field["jobRunId"]
  name = ("Name" in field) ? field["Name"] : field["AppName"]
  state = ("State" in field) ? field["State"] : field["AppStatus"]
  if (id !~ /^[A-Za-z0-9._+-]+$/ || ++shown > 20) return
  desc = state == "" ? name : name == "" ? "(" state ")" : name " (" state ")"
  gsub(/[\001-\037\177]/, " ", desc)
  print desc == "" ? id : id ":" desc
})awk";

// The helpers of the bash completion: the engine the first "--engine" before the word being
// completed names, apart or joined (bash splits "--engine=ray" at the "="), and file names.
std::string BashHelpers() {
  std::string out =
      "_cumulane_submit_engine() {\n"
      "  local i value\n"
      "  for ((i = 1; i + 1 < COMP_CWORD; i++)); do\n"
      "    [[ ${COMP_WORDS[i]} == --engine ]] || continue\n"
      "    value=${COMP_WORDS[i + 1]}\n"
      "    if [[ $value == = ]]; then\n"
      "      ((i + 2 < COMP_CWORD)) || return\n"
      "      value=${COMP_WORDS[i + 2]}\n"
      "    fi\n"
      "    case $value in\n";
  for (const app::Engine& engine : app::Engines()) {
    std::string pattern = SpellingPattern(engine);
    if (pattern.empty()) continue;
    out += "      " + pattern + ") echo " + std::string(engine.name) + ";;\n";
  }
  out +=
      "    esac\n"
      "    return\n"
      "  done\n"
      "}\n\n";
  out +=
      "_cumulane_submit_files() {\n"
      "  compopt -o filenames 2>/dev/null\n"
      "  mapfile -t COMPREPLY < <(compgen -f -- \"$1\")\n"
      "}\n\n";
  return out;
}

// The runs the ids are completed from: one list call of the program on the line, with the
// "--engine" and "--profile" the line holds, as they stand, so that the client itself picks
// the engine and the settings the finished command will use. The call is bounded at a second
// twice over, by its own --timeout and by the read, and says nothing: its log is off and its
// standard error goes nowhere. A failure of any kind leaves no candidate.
std::string BashRunHelpers() {
  std::string out = R"sh(_cumulane_submit_runs() {
  local cmd=${COMP_WORDS[0]} doc i
  local -a args=()
  [[ $cmd == "~/"* ]] && cmd=$HOME/${cmd#"~/"}
  cmd=$(type -P -- "$cmd") || return
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --engine=* | --profile=*) args+=("${COMP_WORDS[i]}") ;;
      --engine | --profile)
        if [[ ${COMP_WORDS[i + 1]} == = ]]; then
          ((i + 2 < COMP_CWORD)) && args+=("${COMP_WORDS[i]}=${COMP_WORDS[i + 2]}")
          ((i += 2))
        else
          ((i + 1 < COMP_CWORD)) && args+=("${COMP_WORDS[i]}" "${COMP_WORDS[i + 1]}")
          ((i += 1))
        fi ;;
    esac
  done
  IFS= read -r -t 1 doc < <(QZV_SPARK_SUBMIT_LOG_LEVEL=6 "$cmd" "${args[@]}" --list 20 \
    --output json --timeout 1s </dev/null 2>/dev/null) || return
  LC_ALL=C awk ')sh";
  out += kRunsProgram;
  out += R"sh(' <<<"$doc" 2>/dev/null
}

# The ids that begin with $1, each after $2 (the ids before a comma), newest first; an id
# already named before the comma is not offered again.
_cumulane_submit_run_ids() {
  local run id
  COMPREPLY=()
  while IFS= read -r run; do
    id=${run%%:*}
    [[ $id == "$1"* && ,$2 != *,"$id",* ]] && COMPREPLY+=("$2$id")
  done < <(_cumulane_submit_runs)
  compopt -o nosort 2>/dev/null
  return 0
}

)sh";
  return out;
}

// The sed script that prints the names of a job file's [target.NAME] tables.
constexpr std::string_view kTargetHeaders =
    R"('s/^[[:space:]]*\[target\.\([A-Za-z0-9_-]*\)\].*/\1/p')";

// The value of the option $opt, the word $cur: from a list of words, file names, profile
// names, a job file's targets or run ids. Fails when the word is no value; succeeds with no
// candidate for a value the user writes.
std::string BashValueCompletion() {
  std::string out = "_cumulane_submit_value() {\n  case $opt in\n";
  for (const auto& [name, words] : ValueWords()) {
    out += "    " + std::string(name) +
           ")\n"
           "      mapfile -t COMPREPLY < <(compgen -W \"" +
           words + "\" -- \"$cur\") ;;\n";
  }
  out += "    " + CompletedBy(datas::Completion::kFiles) +
         ")\n"
         "      _cumulane_submit_files \"$cur\" ;;\n";
  // A profile is a folder under the profiles' root: its names are the words.
  out += "    " + CompletedBy(datas::Completion::kProfiles) +
         ")\n"
         "      local root=${XDG_CONFIG_HOME:-$HOME/.config}/cumulane d\n"
         "      COMPREPLY=()\n"
         "      for d in \"$root\"/\"$cur\"*/; do\n"
         "        [[ -d $d ]] || continue\n"
         "        d=${d%/}\n"
         "        COMPREPLY+=(\"${d##*/}\")\n"
         "      done ;;\n";
  // A target is a [target.NAME] table of the job file named earlier on the line.
  out += "    " + CompletedBy(datas::Completion::kTargets) +
         ")\n"
         "      local i file=\n"
         "      for ((i = 1; i + 1 < COMP_CWORD; i++)); do\n"
         "        [[ ${COMP_WORDS[i]} == " +
         std::string(datas::NameOf(datas::Opt::kFromFile)) +
         " ]] && file=${COMP_WORDS[i + 1]}\n"
         "      done\n"
         "      COMPREPLY=()\n"
         "      [[ -n $file && -r $file ]] || return 0\n"
         "      mapfile -t COMPREPLY < <(compgen -W \"$(sed -n " +
         std::string(kTargetHeaders) + " \"$file\")\" -- \"$cur\") ;;\n";
  // Run ids only for an engine that acts on the option, since another has no runs to list.
  out += "    " + CompletedBy(datas::Completion::kRun) +
         ")\n"
         "      [[ \" $options \" == *\" $opt \"* ]] || return\n"
         "      _cumulane_submit_run_ids \"$cur\" \"\" ;;\n";
  out += "    " + CompletedBy(datas::Completion::kRuns) +
         ")\n"
         "      [[ \" $options \" == *\" $opt \"* ]] || return\n"
         "      _cumulane_submit_run_ids \"${cur##*,}\" \"${cur%\"${cur##*,}\"}\" ;;\n";
  // After another option that takes a value, the value is the user's own.
  out +=
      "    *)\n"
      "      [[ $opt == -* && \" $options \" == *\" $opt \"* && $no_value != *\" $opt \"* ]] || "
      "return\n"
      "      COMPREPLY=() ;;\n"
      "  esac\n"
      "}\n\n";
  return out;
}

std::string BashCompletion() {
  std::string out =
      "# bash completion for cumulane-submit                     -*- shell-script -*-\n"
      "# Generated by cumulane-docs from the engine table; do not edit.\n\n";
  out += BashHelpers() + BashRunHelpers() + BashValueCompletion();
  out += R"sh(_cumulane_submit() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev= opt joined= pre=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # A value joined to its option: bash splits "--output=j" into "--output", "=" and "j", or
  # keeps it whole where "=" breaks no word.
  if [[ $cur == = && $prev == --* ]]; then
    opt=$prev joined=1 cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 2]} == --* ]]; then
    opt=${COMP_WORDS[COMP_CWORD - 2]} joined=1
  elif [[ $cur == --*=* ]]; then
    opt=${cur%%=*} joined=1 pre=${cur%%=*}= cur=${cur#*=}
  else
    opt=$prev
  fi
  local engine options no_value
  engine=$(_cumulane_submit_engine)
  case $engine in
)sh";
  for (const app::Engine& engine : app::Engines()) {
    if (SpellingPattern(engine).empty()) continue;
    out += "    " + std::string(engine.name) + ")\n      options=\"" +
           Joined(EngineOptions(engine)) + "\"\n      no_value=\" " + Joined(NoValue(engine)) +
           " \" ;;\n";
  }
  out += "    *)\n      options=\"" + Joined(AllOptions()) + "\"\n      no_value=\" " +
         Joined(AnyNoValue()) + " \" ;;\n  esac\n";
  out += R"sh(  if _cumulane_submit_value; then
    [[ -n $pre ]] && COMPREPLY=("${COMPREPLY[@]/#/$pre}")
    return
  fi
  # Joined to an option that takes no value, a word completes to nothing.
  [[ -n $joined ]] && return
)sh";
  out +=
      // Only Spark takes a word that is no option (the application resource); a chosen
      // engine is never Spark, since "--engine" cannot choose it.
      "  if [[ $cur == -* || -n $engine ]]; then\n"
      "    mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n"
      "  else\n"
      "    _cumulane_submit_files \"$cur\"\n"
      "  fi\n"
      "} &&\n"
      "  complete -F _cumulane_submit cumulane-submit\n";
  return out;
}

// One line of text: every run of blanks and line ends as one blank.
std::string OneLine(std::string_view text) {
  std::string out;
  for (char c : text) {
    bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// What zsh shows beside an option: what the engine's help text says of it, else its row's
// help. With no engine on the line, the default engine's text: the settings name no other
// engine more often than not.
std::string Described(const app::Engine& engine, std::string_view name) {
  for (const app::HelpEntry& entry : app::ParseHelp(engine.help())) {
    if (entry.name == name && !entry.text.empty()) return OneLine(entry.text);
  }
  return OneLine(RowHelp(name));
}

// The options as zsh's _describe takes them, "name:description", each quoted for zsh.
std::string ZshDescribed(const app::Engine& engine, const std::vector<std::string_view>& names) {
  std::string out;
  for (std::string_view name : names) {
    std::string spec = std::string(name) + ":" + Described(engine, name);
    std::string quoted = "'";
    for (char c : spec) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    if (!out.empty()) out += "\n      ";
    out += quoted + "'";
  }
  return out;
}

// The zsh side of the run ids: the same list call and the same reading of its document as
// bash's, the runs' names and states shown beside their ids.
std::string ZshRunHelpers() {
  std::string out = R"sh(_cumulane_submit_runs() {
  local cmd=${words[1]} doc i
  local -a args
  [[ $cmd == '~/'* ]] && cmd=$HOME/${cmd#\~/}
  [[ $cmd == */* ]] || cmd=${commands[$cmd]}
  [[ -n $cmd && -x $cmd ]] || return
  for ((i = 2; i < CURRENT; i++)); do
    case ${words[i]} in
      --engine=* | --profile=*) args+=(${(Q)words[i]}) ;;
      --engine | --profile)
        ((i + 1 < CURRENT)) && args+=($words[i] ${(Q)words[i + 1]})
        ((i += 1)) ;;
    esac
  done
  IFS= read -r -t 1 doc < <(QZV_SPARK_SUBMIT_LOG_LEVEL=6 $cmd $args --list 20 \
    --output json --timeout 1s </dev/null 2>/dev/null) || return
  print -r -- $doc | LC_ALL=C awk ')sh";
  out += kRunsProgram;
  out += R"sh(' 2>/dev/null
}

_cumulane_submit_run_ids() {
  local run
  local -a runs named
  named=(${(s:,:)${IPREFIX##*=}})
  for run in ${(f)"$(_cumulane_submit_runs)"}; do
    (( ${named[(Ie)${run%%:*}]} )) || runs+=($run)
  done
  _describe -V -t runs run runs
}

)sh";
  return out;
}

std::string ZshCompletion() {
  std::string out =
      "#compdef cumulane-submit\n"
      "# Generated by cumulane-docs from the engine table; do not edit.\n\n";
  out += ZshRunHelpers();
  out +=
      "local engine= i value options no_value\n"
      "for ((i = 2; i < CURRENT; i++)); do\n"
      "  if [[ ${words[i]} == --engine=* ]]; then\n"
      "    value=${words[i]#--engine=}\n"
      "  elif [[ ${words[i]} == --engine ]] && ((i < CURRENT - 1)); then\n"
      "    value=${words[i + 1]}\n"
      "  else\n"
      "    continue\n"
      "  fi\n"
      "  case $value in\n";
  for (const app::Engine& engine : app::Engines()) {
    std::string pattern = SpellingPattern(engine);
    if (pattern.empty()) continue;
    out += "    " + pattern + ") engine=" + std::string(engine.name) + " ;;\n";
  }
  out += "  esac\n  break\ndone\ncase $engine in\n";
  for (const app::Engine& engine : app::Engines()) {
    if (SpellingPattern(engine).empty()) continue;
    out += "  " + std::string(engine.name) + ")\n    options=(\n      " +
           ZshDescribed(engine, EngineOptions(engine)) + ")\n    no_value=(" +
           Joined(NoValue(engine)) + ") ;;\n";
  }
  out += "  *)\n    options=(\n      " + ZshDescribed(DefaultEngine(), AllOptions()) +
         ")\n    no_value=(" + Joined(AnyNoValue()) + ") ;;\nesac\n";
  // A value joined to its option ("--output=j") is completed after the "=".
  out += R"(local prev=${words[CURRENT - 1]} opt joined=
local -a names
names=(${options%%:*})
opt=$prev
if [[ $PREFIX == --*=* ]]; then
  opt=${PREFIX%%=*} joined=1
  IPREFIX+=$opt= PREFIX=${PREFIX#*=}
fi
case $opt in
)";
  for (const auto& [name, words] : ValueWords()) {
    out += "  " + std::string(name) + ")\n    compadd -- " + words + "\n    return ;;\n";
  }
  out += "  " + CompletedBy(datas::Completion::kFiles) +
         ")\n"
         "    _files\n"
         "    return ;;\n";
  out += "  " + CompletedBy(datas::Completion::kProfiles) +
         ")\n"
         "    compadd -- ${XDG_CONFIG_HOME:-$HOME/.config}/cumulane/*(N/:t)\n"
         "    return ;;\n";
  // Run ids only for an engine that acts on the option, since another has no runs to list.
  out += "  " + CompletedBy(datas::Completion::kRun) +
         ")\n"
         "    if ((${names[(Ie)$opt]})); then\n"
         "      _cumulane_submit_run_ids\n"
         "      return\n"
         "    fi ;;\n";
  out += "  " + CompletedBy(datas::Completion::kRuns) +
         ")\n"
         "    if ((${names[(Ie)$opt]})); then\n"
         "      compset -P '*,'\n"
         "      _cumulane_submit_run_ids\n"
         "      return\n"
         "    fi ;;\n";
  out += "  " + CompletedBy(datas::Completion::kTargets) +
         ")\n"
         "    local j file=\n"
         "    for ((j = 2; j < CURRENT - 1; j++)); do\n"
         "      [[ ${words[j]} == " +
         std::string(datas::NameOf(datas::Opt::kFromFile)) +
         " ]] && file=${words[j + 1]}\n"
         "    done\n"
         "    [[ -n $file && -r $file ]] && compadd -- ${(f)\"$(sed -n " +
         std::string(kTargetHeaders) +
         " $file)\"}\n"
         "    return ;;\n"
         "esac\n";
  // After another option that takes a value, the value is the user's own; joined to an
  // option that takes none, a word completes to nothing.
  out +=
      "if (( ${names[(Ie)$opt]} && ! ${no_value[(Ie)$opt]} )) || [[ -n $joined ]]; then\n"
      "  return 1\n"
      "fi\n"
      "if [[ $PREFIX == -* || -n $engine ]]; then\n"
      "  _describe -O option options\n"
      "else\n"
      "  _files\n"
      "fi\n";
  return out;
}

bool Write(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    std::fprintf(stderr, "cumulane-docs: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// The engine table as the install tests read it: each engine's options, the options for
// scripts, and the engines "--engine" can choose.
std::string Table() {
  std::string out;
  for (const app::Engine& engine : app::Engines()) {
    out += "options " + std::string(engine.name) + " " + Joined(engine.options()) + "\n";
  }
  std::vector<std::string_view> scripts;
  for (const datas::OptionSpec& option : datas::Options()) {
    if (option.for_scripts) scripts.push_back(option.name);
  }
  out += "scripts " + Joined(scripts) + "\n";
  out += "choosable " + Joined(ChoosableEngines()) + "\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--table") {
    std::fputs(Table().c_str(), stdout);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: cumulane-docs VERSION OUTDIR | cumulane-docs --table\n");
    return 1;
  }
  std::string dir = argv[2];
  bool ok = Write(dir + "/cumulane-submit.1", ManPage(argv[1])) &&
            Write(dir + "/cumulane-submit.bash", BashCompletion()) &&
            Write(dir + "/_cumulane-submit", ZshCompletion());
  return ok ? 0 : 1;
}
