// Writes, at build time, the manual page of cumulane-submit and its bash and zsh completion
// from the engine table: each engine's help text and the option names its scanner acts on,
// so neither the manual nor the completion can drift from the command line.
// Usage: cumulane-docs VERSION OUTDIR

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/engines.h"
#include "cli/options.h"
#include "cli/script_options.h"
#include "datas/datas.h"
#include "platform/record.h"

namespace {

// Options that name files, completed with file names.
constexpr std::string_view kPathOptions[] = {"--jars", "--files", "--py-files", "--archives"};

// What the manual says of an option the engine acts on but its help text leaves undescribed.
const std::map<std::string_view, std::string_view> kNotes = {
    {"--list", "List the most recent entries: as many as the count that follows, else 10"},
    {"--num-workers", "Number of workers"},
    {"--image", "The image the job runs in"},
    {"--velk-id", "A shared velk volume to mount into the job"},
    {"--mount-path", "Where the velk volume is mounted"},
    {"--high-priority", "Run with high priority (the value that follows is not examined)"},
    {"--detail-workspace", "Accepted without a value; it selects no action for this engine"},
};

// One entry of a help text: the option, the kind of its value, what it does.
struct HelpEntry {
  std::string name;
  std::string kind;
  std::string text;
};

std::string Trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  std::size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// A help text is option lines ("--name kind", or "-f    text" on one line) each followed by
// indented lines of description.
std::vector<HelpEntry> ParseHelp(std::string_view help) {
  std::vector<HelpEntry> entries;
  std::size_t pos = 0;
  while (pos < help.size()) {
    std::size_t end = help.find('\n', pos);
    if (end == std::string_view::npos) end = help.size();
    std::string_view line = help.substr(pos, end - pos);
    pos = end + 1;
    if (line.starts_with('-')) {
      HelpEntry entry;
      std::size_t space = line.find(' ');
      entry.name = std::string(line.substr(0, space));
      if (space != std::string_view::npos) {
        std::string_view rest = line.substr(space);
        if (rest.starts_with("  ")) {
          entry.text = Trim(rest);
        } else {
          entry.kind = Trim(rest);
        }
      }
      entries.push_back(entry);
    } else if (!entries.empty()) {
      std::string more = Trim(line);
      if (more.empty()) continue;
      std::string& text = entries.back().text;
      text += text.empty() ? more : " " + more;
    }
  }
  return entries;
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
  std::vector<HelpEntry> entries = ParseHelp(engine.help());
  std::set<std::string> described;
  for (const HelpEntry& entry : entries) {
    std::string text = entry.text;
    if (text.empty()) {
      auto note = kNotes.find(entry.name);
      if (note != kNotes.end()) text = note->second;
    }
    out += OptionItem(entry.name, entry.kind, text);
    described.insert(entry.name);
  }
  for (std::string_view name : engine.options()) {
    if (described.contains(std::string(name))) continue;
    auto note = kNotes.find(name);
    bool takes_value = !cli::Contains(engine.no_value, name);
    out +=
        OptionItem(name, takes_value ? "value" : "",
                   note != kNotes.end() ? note->second : std::string_view("Taken by this engine"));
  }
  return out;
}

// The options every job engine takes for scripts.
std::string ScriptSection() {
  std::string out = ".SS \"Options for scripts (every engine)\"\n";
  for (const cli::ScriptOptionHelp& option : cli::kScriptOptionHelp) {
    out += OptionItem(option.name, option.kind, option.text);
  }
  return out;
}

// The JSON keys of a record, in the order of its table, embedded blocks in place.
template <class R>
void AddKeys(std::vector<std::string_view>& keys);

template <class C, class T>
void AddKey(std::vector<std::string_view>& keys, const platform::FieldEntry<C, T>& entry) {
  keys.push_back(entry.key);
}
template <class B, bool Flat>
void AddKey(std::vector<std::string_view>& keys, platform::EmbedEntry<B, Flat>) {
  AddKeys<B>(keys);
}

template <class R>
void AddKeys(std::vector<std::string_view>& keys) {
  std::apply([&](const auto&... entry) { (AddKey(keys, entry), ...); }, R::Fields().entries);
}

template <class R>
std::string KeysOf() {
  std::vector<std::string_view> keys;
  AddKeys<R>(keys);
  std::string out;
  for (std::string_view key : keys) {
    if (!out.empty()) out += ", ";
    out += "\\fB" + Roff(key) + "\\fR";
  }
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
.BR \(dqReason\(dq: \(dq succeeded | failed | cancelled | timed\-out | interrupted | error \(dq,
.BR \(dqMessage\(dq: \(dq ... \(dq} .
Values of secret keys are masked as on the console.
The keys are those of the service's records, in this order; a key whose value is empty may
be left out where the record leaves it out.
.TP
.B Spark run \fR(\-\-status, \-\-detail, submission, \-\-wait)
)";
  out += KeysOf<datas::GetJobRunResponseBodyJobRun>() + "\n";
  out += ".TP\n.B Flink run\n" + KeysOf<datas::GetFlinkJobRunRspData>() + "\n";
  out += ".TP\n.B Flink submission\n" + KeysOf<datas::SubmitFlinkJobRspData>() + "\n";
  out += ".TP\n.B Ray run\n" + KeysOf<datas::GetRayJobRunRspData>() + "\n";
  out += ".TP\n.B Ray submission\n" + KeysOf<datas::SubmitRayJobRspData>() + "\n";
  out += R"(.TP
.B Lists
\fBMaxResults\fR, \fBTotalCount\fR and the list: \fBJobRuns\fR (Spark, Flink, Ray),
\fBJuiceFss\fR (velk), \fBJobs\fR (sync), each entry a record as listed by
the service.
.TP
.B Spark list entry \fR(note the spelling of \fBjobRunId\fR)
)";
  out += KeysOf<datas::ListJobRunResponseBodyJobRun>() + "\n";
  out += ".TP\n.B Flink list entry\n" + KeysOf<datas::GetFlinkJobRunRspData>() + "\n";
  out += ".TP\n.B Ray list entry\n" + KeysOf<datas::GetRayJobRunRspData>() + "\n";
  out += ".TP\n.B Volume list entry \\fR(velk)\n" + KeysOf<datas::GetJuiceFsRspData>() + "\n";
  out += ".TP\n.B Sync job list entry\n" + KeysOf<datas::JuiceFsSyncJobRspData>() + "\n";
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

std::string ManPage(std::string_view version) {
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
.SH DESCRIPTION
.B cumulane\-submit
turns its options into signed requests to the HTTP API of the Cumulane managed big\-data
job service and prints the answers as one\-line messages, record dumps and tables.
Each run performs one action of one engine:
Spark, Flink and Ray job runs, shared JuiceFS volumes (engine
.BR velk )
and sync jobs between a volume and object storage (engine
.BR sync ).
.PP
The engine comes from
.B EngineType
in the connection file; the first
.B \-\-engine
on the command line that names an engine overrides it for one run:
.BR ray ", " Ray " or " RAY ;
.BR velk ;
.B sync
in any letter case;
.BR flink ", " Flink " or " FLINK .
Any other value leaves the engine of the connection file, which is Spark unless it names
another engine exactly.
The form
.B \-\-engine=ray
does not choose an engine.
.PP
Options are written
.B \-\-name value
or
.BR \-\-name=value .
A run without an action option submits a job run (or, for
.B velk
and
.BR sync ,
creates a volume or a sync job).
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
.SH OPTIONS
)";
  for (const app::Engine& engine : app::Engines()) out += EngineSection(engine);
  out += ScriptSection();
  out += JsonSection();
  out += R"(.SH ENVIRONMENT
.TP
.B SPARK_CONF_DIR
The configuration directory; when absent or empty,
.I ./../conf
relative to the working directory.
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
.BR CURL_CA_BUNDLE ", " SSL_CERT_FILE
A PEM file of certificate authorities to trust for
.B https://
endpoints instead of the system's store; the first one set and not empty wins.
.SH FILES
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
.RB ( ray ,
.BR velk ,
.BR sync ,
.BR flink ;
anything else means Spark).
.TP
.I $SPARK_CONF_DIR/appversion
The client's version: the first word of the file.
.TP
.I ./log.log
The diagnostic log in the working directory, rotated at 200 MB; it never holds a secret
in clear.
.SH EXIT STATUS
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
An unknown option within two edits of a script option
.RB ( \-\-wiat ,
.BR \-\-timout )
is refused: \(lqunknown option \-\-wiat (did you mean \-\-wait?)\(rq; any other unknown
option Spark skips is named on standard error (\(lqignored unknown option: \-\-bogus\(rq).
The options for scripts count only as whole arguments, never inside another word, as
another option's value, or after a Spark application.
With
.BR \-\-wait ,
the wait ends with 1 when standard output refuses a line (its reader has gone).
.TP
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
.B 124
The time limit of
.B \-\-timeout
ran out; the run, if any, was left as it is.
.TP
.BR 130 ", " 143
With
.BR \-\-wait :
SIGINT or SIGTERM stopped the wait; the run goes on.
A signal that comes while the output is stalled (a full pipe nobody reads) ends the run
with the same status within two seconds.
.PP
While waiting, each transient failure (a dropped connection, an HTTP 429 or 5xx answer, an
answer about another run) is said on standard error
(\(lqretrying in 3s: the service answered HTTP 503\(rq) and tried again; a
.B Retry\-After
header sets the next pause, at least what it asks and at most 60 seconds, never past
.BR \-\-timeout .
.SH EXAMPLES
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
cumulane\-submit \-\-wait \-\-timeout 1h \-\-output json \-\-driver\-cores 1 ... app.py \e
    | jq \-r '.JobRunId + " " + .Ending.Reason'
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
  return out;
}

// The options an engine acts on, then the options for scripts every engine takes.
std::vector<std::string_view> EngineOptions(const app::Engine& engine) {
  std::vector<std::string_view> names = engine.options();
  for (std::string_view name : cli::kScriptOptionNames) {
    if (!cli::Contains(names, name)) names.push_back(name);
  }
  return names;
}

std::vector<std::string_view> NoValue(const app::Engine& engine) {
  std::vector<std::string_view> names(engine.no_value.begin(), engine.no_value.end());
  names.push_back(cli::kWaitOption);
  return names;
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

std::string PathPattern() {
  std::string out;
  for (std::string_view name : kPathOptions) {
    if (!out.empty()) out += '|';
    out += name;
  }
  return out;
}

std::string BashCompletion() {
  std::string out =
      "# bash completion for cumulane-submit                     -*- shell-script -*-\n"
      "# Generated by cumulane-docs from the engine table; do not edit.\n\n";
  // The engine the first recognised "--engine" before the word being completed names.
  out +=
      "_cumulane_submit_engine() {\n"
      "  local i\n"
      "  for ((i = 1; i + 1 < COMP_CWORD; i++)); do\n"
      "    [[ ${COMP_WORDS[i]} == --engine ]] || continue\n"
      "    case ${COMP_WORDS[i + 1]} in\n";
  for (const app::Engine& engine : app::Engines()) {
    std::string pattern = SpellingPattern(engine);
    if (pattern.empty()) continue;
    out += "      " + pattern + ") echo " + std::string(engine.name) + "; return ;;\n";
  }
  out +=
      "    esac\n"
      "  done\n"
      "}\n\n";
  out +=
      "_cumulane_submit_files() {\n"
      "  compopt -o filenames 2>/dev/null\n"
      "  mapfile -t COMPREPLY < <(compgen -f -- \"$1\")\n"
      "}\n\n";
  out +=
      "_cumulane_submit() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
      "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
      "  local engine options no_value\n"
      "  engine=$(_cumulane_submit_engine)\n"
      "  case $engine in\n";
  for (const app::Engine& engine : app::Engines()) {
    if (SpellingPattern(engine).empty()) continue;
    out += "    " + std::string(engine.name) + ")\n      options=\"" +
           Joined(EngineOptions(engine)) + "\"\n      no_value=\" " + Joined(NoValue(engine)) +
           " \" ;;\n";
  }
  out += "    *)\n      options=\"" + Joined(AllOptions()) + "\"\n      no_value=\" " +
         Joined(AnyNoValue()) + " \" ;;\n  esac\n";
  out +=
      "  case $prev in\n"
      "    --engine)\n"
      "      mapfile -t COMPREPLY < <(compgen -W \"" +
      Joined(ChoosableEngines()) +
      "\" -- \"$cur\")\n"
      "      return ;;\n"
      "    --output)\n"
      "      mapfile -t COMPREPLY < <(compgen -W \"text json\" -- \"$cur\")\n"
      "      return ;;\n"
      "    " +
      PathPattern() +
      ")\n"
      "      _cumulane_submit_files \"$cur\"\n"
      "      return ;;\n"
      "  esac\n";
  // After an option that takes a value, the value is the user's own.
  out +=
      "  if [[ $prev == -* && \" $options \" == *\" $prev \"* && $no_value != *\" $prev \"* ]]; "
      "then\n"
      "    COMPREPLY=()\n"
      "    return\n"
      "  fi\n"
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

std::string ZshCompletion() {
  std::string out =
      "#compdef cumulane-submit\n"
      "# Generated by cumulane-docs from the engine table; do not edit.\n\n"
      "local engine= i options no_value\n"
      "for ((i = 2; i < CURRENT - 1; i++)); do\n"
      "  [[ ${words[i]} == --engine ]] || continue\n"
      "  case ${words[i + 1]} in\n";
  for (const app::Engine& engine : app::Engines()) {
    std::string pattern = SpellingPattern(engine);
    if (pattern.empty()) continue;
    out += "    " + pattern + ") engine=" + std::string(engine.name) + "; break ;;\n";
  }
  out += "  esac\ndone\ncase $engine in\n";
  for (const app::Engine& engine : app::Engines()) {
    if (SpellingPattern(engine).empty()) continue;
    out += "  " + std::string(engine.name) + ")\n    options=(" + Joined(EngineOptions(engine)) +
           ")\n    no_value=(" + Joined(NoValue(engine)) + ") ;;\n";
  }
  out += "  *)\n    options=(" + Joined(AllOptions()) + ")\n    no_value=(" + Joined(AnyNoValue()) +
         ") ;;\nesac\n";
  out +=
      "local prev=${words[CURRENT - 1]}\n"
      "case $prev in\n"
      "  --engine)\n"
      "    compadd -- " +
      Joined(ChoosableEngines()) +
      "\n"
      "    return ;;\n"
      "  --output)\n"
      "    compadd -- text json\n"
      "    return ;;\n"
      "  " +
      PathPattern() +
      ")\n"
      "    _files\n"
      "    return ;;\n"
      "esac\n"
      "if (( ${options[(Ie)$prev]} && ! ${no_value[(Ie)$prev]} )); then\n"
      "  return 1\n"
      "fi\n"
      "if [[ $PREFIX == -* || -n $engine ]]; then\n"
      "  compadd -- $options\n"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cumulane-docs VERSION OUTDIR\n");
    return 1;
  }
  std::string dir = argv[2];
  bool ok = Write(dir + "/cumulane-submit.1", ManPage(argv[1])) &&
            Write(dir + "/cumulane-submit.bash", BashCompletion()) &&
            Write(dir + "/_cumulane-submit", ZshCompletion());
  return ok ? 0 : 1;
}
