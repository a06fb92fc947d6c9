#!/usr/bin/env bash
# Drives the generated bash completion of cumulane-submit the way bash does (COMP_WORDS,
# COMP_CWORD) and compares the candidates, sorted, with the expected ones.
# Usage: completion_test.sh DOCS_DIR
set -uo pipefail
docs=$(cd "$1" && pwd) || exit 1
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

all="--archives --cache-file --class --conf --delete --dependencies --detail \
--detail-workspace --driver-cores --driver-memory --engine --entry-class --entrypoint-cmd \
--entrypoint-resource --executor-cores --executor-memory --files --follow --head-cores \
--head-memory --high-priority --image --initial-save-point-path --jar-uri --jars --job-cores \
--job-memory --kill --list --logs --main-args --mount-path --name --num-executors --num-tasks \
--num-workers --output --packages --poll-interval --proxy-user --py-files --restart --runtime-env \
--status --storage-size --sub-path --suspend --tail --task-cores --task-memory --timeout --to-zo7 \
--token --upgrade-mode --velk-id --version --wait --worker-cores --worker-gpus --worker-memory \
--worker-num --zo7-access-key --zo7-secret-key --zo7-url -f -n"
ray="--conf --detail --detail-workspace --entrypoint-cmd --entrypoint-resource --head-cores \
--head-memory --high-priority --image --kill --list --mount-path --name --num-workers --output \
--poll-interval --runtime-env --status --timeout --velk-id --wait --worker-cores --worker-gpus \
--worker-memory"

# No engine on the line: every option of every engine.
expect "$all" -
expect "$all" --name pi -
expect "--driver-cores --driver-memory" --driver
# After --engine, the names it accepts.
expect "flink ray sync velk" --engine ""
expect "sync" --list --engine s
# The engine on the line narrows the options; any spelling it accepts counts.
expect "$ray" --engine ray -
expect "$ray" --engine RAY --name x ""
expect "--name" --engine ray --na
expect "--to-zo7 --token" --engine SYNC --to
expect "--delete --detail-workspace" --engine velk --de
expect "--restart" --engine Flink --res
# An engine value it does not accept, or the joined form, leaves every option.
expect "--driver-cores --driver-memory" --engine spark --driver
# (bash splits "--engine=ray" at "=")
expect "--driver-cores --driver-memory" --engine = ray --driver
# File names after the options that take paths, and for the application resource.
expect "lib.jar libs" --jars l
expect "app.jar app.py" --files app
expect "app.jar app.py" --name pi app
expect "app.jar app.py lib.jar libs notes.txt" --follow ""
# The options for scripts: the output formats, and --wait takes no value.
expect "json text" --status jr-1 --output ""
expect "--wait" --engine flink --wai
expect "--status" --engine flink --wait --sta
# After an option that takes another kind of value: nothing.
expect "" --name ""
expect "" --engine ray --head-cores ""

if ((failures > 0)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "all completion cases passed"
