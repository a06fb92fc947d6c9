#!/usr/bin/env bash
# Drives the generated bash completion of cumulane-submit the way bash does (COMP_WORDS,
# COMP_CWORD) and compares the candidates, sorted, with the expected ones.
# Usage: completion_test.sh DOCS_DIR DOCS_TOOL
set -uo pipefail
docs=$(cd "$1" && pwd) || exit 1
docs_tool=$(realpath "$2") || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && touch app.py app.jar lib.jar notes.txt && mkdir libs

# shellcheck source=/dev/null
source "$docs/cumulane-submit.bash" || exit 1

failures=0
# expect "EXPECTED" WORD... : the last word is the one being completed.
expect() {
  local expected=$1
  shift
  COMP_WORDS=(cumulane-submit "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _cumulane_submit
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ')
  if [[ $got != "$expected" ]]; then
    echo "FAIL: cumulane-submit $*|"
    echo "  expected: $expected"
    echo "  got:      $got"
    failures=$((failures + 1))
  fi
}

# The options and engines as the engine table gives them: every option of every engine (and
# "--engine"), Ray's with the options for scripts, the engines "--engine" can choose.
table=$("$docs_tool" --table) || exit 1
words() { tr ' ' '\n' | grep -v '^$' | LC_ALL=C sort -u | paste -sd ' '; }
scripts=$(sed -n 's/^scripts //p' <<<"$table")
all=$( (echo --engine "$scripts"; sed -n 's/^options [^ ]* //p' <<<"$table") | words)
ray=$(echo "$(sed -n 's/^options ray //p' <<<"$table") $scripts" | words)
choosable=$(sed -n 's/^choosable //p' <<<"$table" | words)
if [[ -z $ray || -z $choosable ]]; then
  echo "FAIL: $docs_tool --table lacks the ray engine or the choosable engines"
  exit 1
fi

# No engine on the line: every option of every engine.
expect "$all" -
expect "$all" --name pi -
expect "--driver-cores --driver-memory" --driver
# After --engine, the names it accepts.
expect "$choosable" --engine ""
expect "spark sync" --list --engine s
# The engine on the line narrows the options; any spelling it accepts counts.
expect "$ray" --engine ray -
expect "$ray" --engine RAY --name x ""
expect "--name --name-matches" --engine ray --na
expect "--to-zo7 --token" --engine SYNC --to
expect "--delete --detail-workspace" --engine velk --de
expect "--restart" --engine Flink --res
# The first --engine counts, apart or joined (bash splits "--engine=ray" at "="); one that
# names no engine leaves every option.
expect "--driver-cores --driver-memory" --engine spark --engine ray --driver
expect "$ray" --engine = RAY -
expect "" --engine = ray --driver
expect "$all" --engine rey --engine ray -
# File names after the options that take paths, and for the application resource.
expect "lib.jar libs" --jars l
expect "app.jar app.py" --files app
expect "app.jar app.py" --name pi app
expect "app.jar app.py lib.jar libs notes.txt" --follow ""
# The options for scripts: the output formats, and --wait takes no value.
expect "json jsonl text" --status jr-1 --output ""
expect "--wait" --engine flink --wai
expect "--state --status" --engine flink --wait --sta
# A value joined to its option: bash splits "--engine=fl" at the "=" (or keeps it whole where
# "=" breaks no word); an option that takes no value or one of the user's own gets nothing.
expect "flink" --engine = fl
expect "$choosable" --list --engine =
expect "json jsonl" --status jr-1 --output = j
expect "--output=json --output=jsonl" --output=j
expect "lib.jar libs" --jars = l
expect "" --wait = ""
expect "" --name = p
# The list's state filter: the states the wait knows.
expect "failed finished" --engine ray --list --state f
expect "--kill-matching" --list --state running --kill-
# A profile: the folder names under the profiles' root.
mkdir -p home/.config/cumulane/dev home/.config/cumulane/prod
touch home/.config/cumulane/not-a-profile
HOME=$work/home XDG_CONFIG_HOME='' expect "dev prod" --list --profile ""
HOME=$work/home XDG_CONFIG_HOME='' expect "prod" --profile p
# A target: the [target.NAME] tables of the job file already on the line.
printf 'name = "a"\n[target.dev]\n  [target.prod]\n[other]\n' >job.toml
expect "dev prod" --from-file job.toml --target ""
expect "prod" --from-file job.toml --show-job --target p
expect "" --target ""
expect "job.toml" --from-file j
# After an option that takes another kind of value: nothing.
expect "" --name ""
expect "" --engine ray --head-cores ""

if ((failures > 0)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "all completion cases passed"
