#!/usr/bin/env bash
# The manual pages format without a warning, and cumulane-submit(1) lists, under each
# engine, every option that engine acts on.
# Usage: man_test.sh DOCS_DIR
set -uo pipefail
docs=$1
failures=0

for page in cumulane-submit.1 cumulane-service.1; do
  warnings=$(groff -man -ww -z "$docs/$page" 2>&1)
  if [[ -n $warnings ]]; then
    echo "FAIL: groff warns on $page:"
    echo "$warnings"
    failures=$((failures + 1))
  fi
done

declare -A options=(
  [ray]="--name --conf --head-cores --head-memory --worker-cores --worker-memory --num-workers
    --worker-gpus --entrypoint-cmd --entrypoint-resource --runtime-env --image --velk-id
    --mount-path --high-priority --kill --detail --status --list --detail-workspace"
  [spark]="--conf --name --class --driver-cores --driver-memory --executor-cores
    --executor-memory --num-executors --jars --files --py-files --archives --packages
    --cache-file --proxy-user -f --follow -n --tail --logs --kill --status --detail --list
    --version --detail-workspace --high-priority"
  [velk]="--name --token --sub-path --storage-size --delete --list --detail-workspace"
  [sync]="--name --token --sub-path --zo7-url --zo7-access-key --zo7-secret-key --to-zo7
    --worker-num --list --engine"
  [flink]="--name --image --upgrade-mode --job-cores --job-memory --task-cores --task-memory
    --num-tasks --conf --dependencies --entry-class --jar-uri --main-args
    --initial-save-point-path --kill --status --detail --restart --suspend --list
    --detail-workspace"
)

text=$(groff -man -Tascii -P-cbou "$docs/cumulane-submit.1" 2>/dev/null)
for engine in ray spark velk sync flink; do
  # The engine's subsection: from its heading to the next heading of any level.
  section=$(awk -v head="^   $engine engine" '
    $0 ~ head { inside = 1; next }
    inside && /^([A-Z]|   [a-z])/ { exit }
    inside { print }' <<<"$text")
  if [[ -z $section ]]; then
    echo "FAIL: no section for the $engine engine"
    failures=$((failures + 1))
    continue
  fi
  for option in ${options[$engine]}; do
    # Listed as an item of its own: the option at the start of a tag line.
    if ! grep -qE -- "^       $option( |\$)" <<<"$section"; then
      echo "FAIL: $option is not listed under the $engine engine"
      failures=$((failures + 1))
    fi
  done
done

if ((failures > 0)); then
  echo "$failures manual page check(s) failed"
  exit 1
fi
echo "both manual pages format cleanly and list every option"
