// The bash and zsh completions: option names, their values, and run ids from a list call.
#include "docs_completion.h"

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
    std::string item = std::string(name) + ":" + Described(engine, name);
    std::string quoted = "'";
    for (char c : item) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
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

}  // namespace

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

}  // namespace docs
