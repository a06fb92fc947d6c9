// The manual page in roff: its name, description, settings, files and examples.
#include "docs_manual.h"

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
#include "docs_shared.h"
#include "platform/record.h"

namespace docs {
namespace {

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
A job file: one )" +
         jobEngineTitles() + R"( submission as TOML. Its keys are the options' names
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

}  // namespace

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

}  // namespace docs
