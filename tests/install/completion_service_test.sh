#!/usr/bin/env bash
# The completion of run ids in bash and zsh against the local service: after --status,
# --detail, --kill (after a comma too) and --logs, the ids of the 20 newest runs of the engine
# and profile on the line, from one list call, zsh showing each run's name and state beside
# its id; nothing, and not a word on the terminal, from an endpoint that refuses the
# connection, one that does not answer, or no settings at all. And zsh shows each option's
# help beside it and completes a value joined to its option.
# Usage: completion_service_test.sh DOCS_DIR PROGRAMS_DIR
set -uo pipefail
docs=$(cd "$1" && pwd) || exit 1
programs=$(cd "$2" && pwd) || exit 1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
service_pids=()
trap 'for pid in "${service_pids[@]}"; do kill "$pid" 2>/dev/null; done; wait; rm -rf "$work"' EXIT

# The completion runs the client by the name on the line, as a user's shell finds it.
export PATH=$programs:$PATH
export HOME=$work/home XDG_CONFIG_HOME=$work/config
unset SPARK_CONF_DIR CUMULANE_CONFIG_DIR CUMULANE_PROFILE CUMULANE_ACCESS_KEY_ID \
  CUMULANE_ACCESS_KEY_SECRET CUMULANE_REGION CUMULANE_ENDPOINT CUMULANE_WORKSPACE_ID
mkdir -p "$HOME" "$work/cwd/sub" && cd "$work/cwd/sub" || exit 1

# settings DIR PORT: a connection file naming the local service on PORT, and the appversion.
settings() {
  mkdir -p "$1" || exit 1
  cat >"$1/connection.properties" <<EOF
[Properties]
AccessKeyId = "ak-completion"
AccessKeySecret = "sk-completion"
Region = "cn-test"
Endpoint = "http://127.0.0.1:$2"
WorkspaceId = "ws-completion"
ReleaseVersion = "1.0"
EngineType = ""
EOF
  chmod 600 "$1/connection.properties"
  echo 1.0.0 >"$1/appversion"
}

# start_service NAME [OPTION...]: a local service for the profile NAME, which it writes.
start_service() {
  local name=$1 out=$work/$1.out n
  shift
  settings "$work/service" 1
  "$programs/cumulane-service" --listen 127.0.0.1:0 --conf-dir "$work/service" "$@" \
    >"$out" 2>&1 &
  service_pids+=($!)
  for ((n = 0; n < 100; n++)); do
    grep -q 'listening on http://127.0.0.1:' "$out" && break
    sleep 0.1
  done
  port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$out")
  [[ -n $port ]] || {
    echo "FAIL: the service for $name did not start: $(cat "$out")"
    exit 1
  }
  settings "$XDG_CONFIG_HOME/cumulane/$name" "$port"
  ports[$name]=$port
}

# run PROFILE ENGINE ID NAME STATE: a run the service holds as given.
run() {
  local body
  body=$(printf '{"engine":"%s","JobRunId":"%s","Name":"%s","State":"%s"}' "$2" "$3" "$4" "$5")
  curl -fsS -o /dev/null -X POST -H 'Content-Type: application/json' -d "$body" \
    "http://127.0.0.1:${ports[$1]}/admin/run" || fail "POST /admin/run $body"
}

declare -A ports=()
start_service live
run live spark jr-a pi Running
run live spark jr-b etl Succeeded
run live flink fl-a wc Running
run live flink fl-b "" Failed
run live ray ray-a train Pending
# Shown in zsh as a blank; and an id that a shell word cannot hold as it stands, left out.
run live ray ray-b 'red\u001b[31m' Running
run live ray 'ray c' odd Running
start_service many --preload-runs 25
# Accepts the connection, answers after five seconds.
start_service slow --fault '*=delay:5000'
# Nothing listens there any more.
start_service dead
kill "${service_pids[-1]}" && wait "${service_pids[-1]}" 2>/dev/null

# bash_expect "EXPECTED" WORD... : the candidates, sorted, for the last word; the completion
# writes nothing on standard output or error.
bash_expect() {
  local expected=$1 got
  shift
  got=$(
    # shellcheck source=/dev/null
    source "$docs/cumulane-submit.bash" || exit 1
    COMP_WORDS=(cumulane-submit "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _cumulane_submit >"$work/said" 2>&1
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
  )
  [[ $got == "$expected" ]] || fail "bash: cumulane-submit $*|"$'\n'"  expected: $expected"$'\n'"  got:      $got"
  [[ -s $work/said ]] && fail "bash: cumulane-submit $*| wrote: $(cat "$work/said")"
}

# zsh_expect "EXPECTED" LINE: what zsh offers for the end of LINE, one candidate a line.
zsh_expect() {
  local got
  got=$(zsh -f "$here/zsh_complete.zsh" "$docs" "$2")
  [[ $got == "$1" ]] || fail "zsh: $2|"$'\n'"expected:"$'\n'"$1"$'\n'"got:"$'\n'"$got"
}

bash_expect "jr-a jr-b" --profile live --status ""
bash_expect "jr-b" --profile live --logs jr-b
bash_expect "fl-a fl-b" --profile live --engine flink --detail ""
bash_expect "fl-a,fl-b" --profile live --engine flink --kill fl-a,
bash_expect "ray-a,ray-b" --profile = live --engine ray --kill ray-a,
bash_expect "ray-a ray-b" --engine RAY --profile live --status ray-
bash_expect "jr-a,jr-b" --profile live --kill = jr-a,
# Another engine's runs are no ids of this one, and Flink has no driver log.
bash_expect "" --profile live --engine flink --status jr-
bash_expect "--list" --profile live --engine flink --logs --l
for profile in dead slow; do
  bash_expect "" --profile $profile --status ""
  bash_expect "" --profile $profile --engine flink --kill fl-a,
done
# No settings at all: no profile, no ../conf, no variable.
bash_expect "" --status ""

zsh_expect "fl-a = fl-a  -- wc (Running)
fl-b = fl-b  -- (Failed)" "cumulane-submit --profile live --engine flink --status "
zsh_expect "fl-a,fl-b = fl-b  -- (Failed)" "cumulane-submit --engine flink --profile=live --kill fl-a,"
zsh_expect "ray-a = ray-a  -- train (Pending)
ray-b = ray-b  -- red [31m (Running)" "cumulane-submit --profile live --engine ray --detail "
zsh_expect "jr-a = jr-a  -- pi (Running)" "cumulane-submit --profile live --logs jr-a"
for profile in dead slow; do
  zsh_expect "" "cumulane-submit --profile $profile --engine flink --status "
done
zsh_expect "" "cumulane-submit --status "
# The 20 newest of 25 runs (the oldest five are left out), from one list call.
before=$(curl -fsS "http://127.0.0.1:${ports[many]}/admin/requests" | grep -c '"action":"ListJobRuns"')
offered=$(zsh -f "$here/zsh_complete.zsh" "$docs" "cumulane-submit --profile many --kill ")
after=$(curl -fsS "http://127.0.0.1:${ports[many]}/admin/requests" | grep '"action":"ListJobRuns"')
names=$(sed -n 's/.* -- preload-0000\([0-9]*\) (.*/\1/p' <<<"$offered" | LC_ALL=C sort | paste -sd ' ')
[[ $names == "06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25" ]] ||
  fail "zsh: the newest 20 of 25 runs: $names"$'\n'"$offered"
((before == 0 && $(grep -c . <<<"$after") == 1)) || fail "list calls: $before before, after: $after"
[[ $after == *'\"MaxResults\":20'* ]] || fail "the list call asks for 20 runs: $after"

# zsh shows an option's help beside it, the engine's own where it has one, and completes a
# value joined to its option.
zsh_expect "--restart = --restart  -- Restart job" "cumulane-submit --engine flink --resta"
zsh_expect "--head-cores = --head-cores   -- Number of cores used by the head
--head-memory = --head-memory  -- Memory for head (e.g. 2g)" "cumulane-submit --engine ray --head-"
zsh_expect "--engine=flink" "cumulane-submit --engine=fl"
zsh_expect "--output=json
--output=jsonl" "cumulane-submit --status jr-1 --output=j"

if ((failures > 0)); then
  echo "$failures run-id completion check(s) failed"
  exit 1
fi
echo "run ids, descriptions and joined values complete in bash and zsh"
