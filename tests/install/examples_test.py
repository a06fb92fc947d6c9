#!/usr/bin/env python3
"""Every command the README and the manual page show, run as a reader would copy it.

Each shell block of the README and each example of the manual page runs as one bash script
against a local service, in a directory of its own holding `conf/` and `build/`. The ids the
examples make up (jr-1234, jr-1) are runs the service is given first, of the engine the
command names. A command that starts the service runs it in the background and writes its
address into the settings, as a reader does by hand. Commands that another check runs (the
install, the packages, the demo) are named with that check, and the check must hold them.

Usage: examples_test.py SOURCE_DIR BUILD_DIR
"""
import ast
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap

SRC, BUILD = (os.path.abspath(p) for p in sys.argv[1:3])
KEY_ID, KEY_SECRET = "AKIDEXAMPLES", "examples-secret-0123456789"

# Commands run elsewhere: the pattern of the command, and the file of the check that runs it.
ELSEWHERE = [
    (r"^make demo\b", "tests/install/demo_build_test.sh", "demo"),
    (r"^make test\b", ".ci/run", "make test"),
    (r"^make install\b", "tests/install/install_test.sh", "run_make install"),
    (r"^make uninstall\b", "tests/install/install_test.sh", "run_make uninstall"),
    (r"^make package\b", "tests/install/package_test.sh", "CPackConfig.cmake"),
    (r"^sudo apt install \./build/", "tests/install/package_test.sh", "apt-get install"),
]

# A wrapper for each program, put first on PATH and under build/: the client makes the runs
# its made-up ids name, logs its exit status and presses Ctrl-C where the example says so;
# the service starts in the background.
SUBMIT_WRAPPER = r"""#!/usr/bin/env bash
args=()
engine=spark
# A run waited for or followed ends soon; any other runs on, as a run to cancel must.
ending=
[[ " $* " =~ " "(--wait|-f|--follow)" " ]] && ending='"final_state":"Succeeded","duration_ms":1500,'
for ((i = 1; i <= $#; i++)); do
  [[ ${!i} == --engine ]] && { j=$((i + 1)); engine=${!j}; }
done
# A Spark run a reader has was submitted with a whole submission, which --rerun sends again.
submission=
[[ $engine == spark ]] && submission='"SparkSubmitData":{"Name":"example","SparkDriverCores":1,"SparkDriverMemory":"1g","SparkExecutorCores":1,"SparkExecutorMemory":"1g","SparkNumExecutors":1},'
# A made-up id stands alone or in a comma list (jr-1,jr-2); each is replaced where it stands,
# never inside another id.
declare -A made
for arg in "$@"; do
  if [[ ! ,$arg, =~ ,jr-[0-9]+, ]]; then
    args+=("$arg")
    continue
  fi
  IFS=, read -ra parts <<<"$arg"
  for i in "${!parts[@]}"; do
    id=${parts[i]}
    [[ $id =~ ^jr-[0-9]+$ ]] || continue
    if [[ -z ${made[$id]:-} ]]; then
      made[$id]=$(curl -sf -H 'Content-Type: application/json' \
        -d "{\"engine\":\"$engine\",$ending$submission\"lines\":150}" \
        "$(cat "$EXAMPLES/endpoint")/admin/run" | jq -r .Data.JobRunId)
      [[ ${made[$id]} == jr-* ]] || { echo "examples: no $engine run made for $id" >&2; exit 99; }
      echo "examples: $id is the $engine run ${made[$id]}" >&2
    fi
    parts[i]=${made[$id]}
  done
  [[ $arg == *, ]] && parts+=("")
  args+=("$(IFS=,; printf '%s' "${parts[*]}")")
done
# A log followed without --wait goes on until Ctrl-C, which the reader would press. Pressed
# before the log's first line (a slow machine), it ends the program as anywhere else: 130.
if [[ " $* " =~ " "(-f|--follow)" " && ! " $* " =~ " --wait " ]]; then
  timeout --preserve-status -s INT 5 "$REAL_BUILD/cumulane-submit" "${args[@]}"
  status=$?
  ((status == 130)) && status=0
else
  "$REAL_BUILD/cumulane-submit" "${args[@]}"
  status=$?
fi
printf '%s\t%s\n' "$status" "$*" >>"$EXAMPLES/ledger"
exit $status
"""

SERVICE_WRAPPER = r"""#!/usr/bin/env bash
conf=conf
for ((i = 1; i <= $#; i++)); do
  [[ ${!i} == --conf-dir ]] && { j=$((i + 1)); conf=${!j}; }
done
# A port the reader picks is free on the reader's machine, not always on a test machine: the
# service takes a free one, and the settings get its address as below.
args=()
for arg in "$@"; do
  [[ $arg =~ ^127\.0\.0\.1:[0-9]+$ ]] && arg=127.0.0.1:0
  args+=("$arg")
done
out=$(mktemp "$EXAMPLES/service.XXXXXX")
"$REAL_BUILD/cumulane-service" "${args[@]}" --state-interval-ms 300 >"$out" 2>&1 &
echo $! >>"$EXAMPLES/pids"
for _ in $(seq 100); do
  address=$(grep -o 'https\?://[0-9.:]*' "$out" | head -n 1)
  [[ -n $address ]] && break
  sleep 0.1
done
[[ -n $address ]] || { cat "$out"; exit 1; }
sed -i "s#^Endpoint = .*#Endpoint = \"$address\"#" "$conf/connection.properties"
echo "$address"
"""


def readme_blocks(text):
    return [m.group(1) for m in re.finditer(r"^```sh\n(.*?)^```", text, re.S | re.M)]


# What Airflow renders into a task's command for the DAG run the examples stand for.
AIRFLOW_RUN = {"ts_nodash": "20270104T023000"}


def airflow_blocks(text):
    """The commands of the README's Airflow tasks, rendered as Airflow renders them."""
    blocks = []
    for block in re.findall(r"^```python\n(.*?)^```", text, re.S | re.M):
        calls = [n for n in ast.walk(ast.parse(block)) if isinstance(n, ast.Call)]
        dags = [ast.literal_eval(c.args[0]) for c in calls
                if getattr(c.func, "id", "") == "DAG" and c.args]
        for call in calls:
            if getattr(call.func, "id", "") != "BashOperator":
                continue
            named = {k.arg: ast.literal_eval(k.value) for k in call.keywords
                     if k.arg in ("task_id", "bash_command")}
            values = dict(AIRFLOW_RUN, **{"dag.dag_id": dags[0], "task.task_id": named["task_id"]})
            blocks.append(re.sub(r"\{\{\s*([\w.]+)\s*\}\}", lambda m: values[m.group(1)],
                                 named["bash_command"]) + "\n")
    return blocks


def manual_blocks(text):
    examples = text.split(".SH EXAMPLES", 1)[1].split(".SH SEE ALSO", 1)[0]
    blocks = re.findall(r"^\.EX\n(.*?)^\.EE", examples, re.S | re.M)
    return [b.replace("\\-", "-").replace("\\e", "\\") for b in blocks]


def commands(block):
    """The block's logical lines: continuations joined, comments dropped."""
    joined = re.sub(r"\\\n\s*", "", block)
    lines = []
    for line in joined.splitlines():
        line = re.sub(r"(^|\s)#\s.*$", "", line).strip()
        if line:
            lines.append(line)
    return lines


def elsewhere(line):
    for pattern, check, evidence in ELSEWHERE:
        if re.search(pattern, line):
            with open(os.path.join(SRC, check)) as f:
                return check if evidence in f.read() else f"{check} (which no longer holds it)"
    return None


def prepare(root):
    bin_dir = os.path.join(root, "bin")
    os.makedirs(bin_dir)
    for name, body in (("cumulane-submit", SUBMIT_WRAPPER), ("cumulane-service", SERVICE_WRAPPER)):
        path = os.path.join(bin_dir, name)
        with open(path, "w") as f:
            f.write(body)
        os.chmod(path, 0o755)
    conf = os.path.join(root, "conf")
    os.makedirs(conf)
    with open(os.path.join(conf, "connection.properties"), "w") as f:
        f.write(textwrap.dedent(f"""\
            [Properties]
            AccessKeyId = "{KEY_ID}"
            AccessKeySecret = "{KEY_SECRET}"
            Region = "cn-north-1"
            Endpoint = ""
            WorkspaceId = "ws-examples"
            ReleaseVersion = "3.4.3"
            """))
    os.chmod(os.path.join(conf, "connection.properties"), 0o600)
    with open(os.path.join(conf, "appversion"), "w") as f:
        f.write("1.0.0\n")
    return bin_dir


def run_block(root, bin_dir, number, lines, env):
    """Runs the block's runnable lines in a directory of its own; returns its failures."""
    here = os.path.join(root, f"block{number}")
    shutil.copytree(os.path.join(root, "conf"), os.path.join(here, "conf"))
    os.symlink(bin_dir, os.path.join(here, "build"))
    for name in ("app.py", "etl.py"):
        open(os.path.join(here, name), "w").close()
    # The job files the README names are the repository's own.
    shutil.copytree(os.path.join(SRC, "examples"), os.path.join(here, "examples"))
    endpoint = open(os.path.join(root, "endpoint")).read().strip()
    port = endpoint.rsplit(":", 1)[1]
    script = "\n".join(lines).replace("127.0.0.1:PORT", f"127.0.0.1:{port}")
    subprocess.run(["sed", "-i", f"s#^Endpoint = .*#Endpoint = \"{endpoint}\"#",
                    os.path.join(here, "conf", "connection.properties")], check=True)
    ledger = os.path.join(root, "ledger")
    open(ledger, "w").close()
    failures = []
    try:
        done = subprocess.run(["bash", "-o", "pipefail", "-c", script], cwd=here, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)
    except subprocess.TimeoutExpired as expired:
        done = subprocess.CompletedProcess(expired.cmd, "timed out", expired.stdout or "",
                                           expired.stderr or "")
        if isinstance(done.stdout, bytes):
            done.stdout, done.stderr = done.stdout.decode(), done.stderr.decode()
    for entry in open(ledger).read().splitlines():
        status, args = entry.split("\t", 1)
        if status != "0":
            failures.append(f"cumulane-submit {args} exited with {status}")
    if done.returncode != 0:
        failures.append(f"the block ended with {done.returncode}")
    if re.search(r"^null$", done.stdout, re.M):
        failures.append("a jq filter found no such key (null)")
    if failures:
        failures.append("script:\n" + textwrap.indent(script, "    ") + "\nstdout:\n" +
                        textwrap.indent(done.stdout, "    ") + "stderr:\n" +
                        textwrap.indent(done.stderr, "    "))
    return failures


def main():
    readme = open(os.path.join(SRC, "README.md")).read()
    manual = open(os.path.join(BUILD, "docs", "cumulane-submit.1")).read()
    blocks = [("README", b) for b in readme_blocks(readme)]
    # An Airflow task's command runs twice: the second, its retry, finds the first's run.
    blocks += [("README (Airflow)", b + b) for b in airflow_blocks(readme)]
    blocks += [("manual page", b) for b in manual_blocks(manual)]
    root = tempfile.mkdtemp()
    # The settings the examples find are the ones made here: no variable of the caller's,
    # no profile from the caller's home; a CI job's secret variables hold the test key pair.
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("CUMULANE_") and k not in ("SPARK_CONF_DIR", "XDG_CONFIG_HOME")}
    env.update(EXAMPLES=root, REAL_BUILD=BUILD, NO_COLOR="1", HOME=root,
               CI_ACCESS_KEY_ID=KEY_ID, CI_ACCESS_KEY_SECRET=KEY_SECRET,
               PATH=f"{os.path.join(root, 'bin')}:{os.environ['PATH']}")
    failures, ran = [], 0
    try:
        bin_dir = prepare(root)
        started = subprocess.run([os.path.join(bin_dir, "cumulane-service"), "--listen",
                                  "127.0.0.1:0", "--conf-dir", "conf"], cwd=root, env=env,
                                 capture_output=True, text=True)
        if started.returncode != 0:
            print(f"FAIL: the local service did not start: {started.stdout}")
            return 1
        with open(os.path.join(root, "endpoint"), "w") as f:
            f.write(started.stdout.strip())
        for number, (where, block) in enumerate(blocks):
            lines = []
            for line in commands(block):
                check = elsewhere(line)
                if check is None:
                    lines.append(line)
                elif "no longer" in check:
                    failures.append(f"{where}: `{line}` is said to run in {check}")
            if lines:
                ran += len(lines)
                failures += [f"{where}: {f}" for f in run_block(root, bin_dir, number, lines, env)]
    finally:
        if os.path.exists(os.path.join(root, "pids")):
            for pid in open(os.path.join(root, "pids")).read().split():
                subprocess.run(["kill", pid], stderr=subprocess.DEVNULL)
        shutil.rmtree(root, ignore_errors=True)
    for failure in failures:
        print(f"FAIL: {failure}")
    print(f"{ran} example lines run, {len(failures)} failures")
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
