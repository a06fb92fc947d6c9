#!/usr/bin/env bash
# The manual pages format without a warning, and cumulane-submit(1) lists, under each
# engine, every option that engine acts on.
# Usage: man_test.sh DOCS_DIR DOCS_TOOL
set -uo pipefail
docs=$1
docs_tool=$2
failures=0

for page in cumulane-submit.1 cumulane-service.1; do
  warnings=$(groff -man -ww -z "$docs/$page" 2>&1)
  if [[ -n $warnings ]]; then
    echo "FAIL: groff warns on $page:"
    echo "$warnings"
    failures=$((failures + 1))
  fi
done

# Each engine's options, as the engine table gives them to the manual.
declare -A options=()
engines=()
while read -r kind engine names; do
  [[ $kind == options ]] || continue
  engines+=("$engine")
  options[$engine]=$names
done < <("$docs_tool" --table)
if ((${#engines[@]} == 0)); then
  echo "FAIL: $docs_tool --table lists no engine"
  exit 1
fi

text=$(groff -man -Tascii -P-cbou "$docs/cumulane-submit.1" 2>/dev/null)
for engine in "${engines[@]}"; do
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
