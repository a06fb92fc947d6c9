#!/usr/bin/env python3
"""Whole-process benchmarks of cumulane-submit against a private cumulane-service on loopback.

Every measured process is started by a small launcher (launch.c, compiled here at start)
that reports the process's wall time from fork to exit, and its CPU time and peak resident
memory from wait4. The harness only reports: it exits 1 when a measurement could not be
made at all, never because a figure is slow.

Usage: measure.py BUILD_DIR
"""

import os
import secrets
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

ACCESS_KEY_ID = "AKIDBENCH"
REGION = "cn-bench-1"
WORKSPACE = "ws-bench"
RUN_ID = "jr-bench"
LOG_LINES = 1_000_000
LISTED_RUNS = 10_000

STATUS_WARMUPS = 3
STATUS_RUNS = 30
STATUS_BUDGET_S = 90.0  # stop the alternation early rather than run for ever on a sick machine
LIST_RUNS = 21  # a run takes tens of milliseconds: enough of them for a median that holds still
LIST_BUDGET_S = 120.0
LOG_RUNS = 2  # each -n 100000 run spends ~18 s asleep between tail pages
LOG_BUDGET_S = 150.0

STATUS_TIMEOUT_S = 15.0
LIST_TIMEOUT_S = 60.0
LOG_TIMEOUT_S = 90.0
SERVICE_START_S = 15.0
CAPTURE_LIMIT = 64 * 1024
LAUNCHER = None  # the compiled launch.c, set up in main


class BenchError(Exception):
    """A measurement that could not be made at all."""


class Sample:
    def __init__(self, rc, wall_s, cpu_s, rss_kib, out, lines, size=0):
        self.rc = rc
        self.wall_s = wall_s
        self.cpu_s = cpu_s
        self.rss_kib = rss_kib
        self.out = out  # the first CAPTURE_LIMIT bytes of standard output
        self.lines = lines  # lines of standard output the caller asked to count
        self.size = size  # bytes of standard output


class Drain:
    """Reads a child's standard output to the end without holding it: keeps a short head
    and counts the lines the predicate accepts (none without one)."""

    def __init__(self, counts):
        self.counts = counts
        self.head = bytearray()
        self.lines = 0
        self.size = 0
        self._partial = b""

    def feed(self, chunk):
        self.size += len(chunk)
        if len(self.head) < CAPTURE_LIMIT:
            self.head += chunk[: CAPTURE_LIMIT - len(self.head)]
        if self.counts is None:
            return
        parts = (self._partial + chunk).split(b"\n")
        self._partial = parts.pop()
        self.lines += sum(1 for p in parts if self.counts(p))

    def finish(self):
        if self.counts is not None and self._partial and self.counts(self._partial):
            self.lines += 1
        self._partial = b""


def run_child(argv, cwd, env, timeout_s, counts=None, stderr_path=None):
    """Runs argv under the launcher, draining its standard output as it comes."""
    drain = Drain(counts)
    result_r, result_w = os.pipe()
    err = open(stderr_path, "wb") if stderr_path else subprocess.DEVNULL
    try:
        proc = subprocess.Popen(
            [LAUNCHER, str(result_w), str(int(timeout_s * 1000)), *argv], cwd=cwd, env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err, pass_fds=(result_w,))
        os.close(result_w)
        result_w = -1
        # The launcher enforces the time-out; this only guards against the launcher itself.
        watchdog = threading.Timer(timeout_s + 10, proc.kill)
        watchdog.start()
        try:
            fd = proc.stdout.fileno()
            while chunk := os.read(fd, 1 << 16):
                drain.feed(chunk)
            result = b""
            while chunk := os.read(result_r, 4096):
                result += chunk
            proc.wait()
        except BaseException:
            # Interrupted harness: the launcher takes its command down with it.
            proc.kill()
            proc.wait()
            raise
        finally:
            watchdog.cancel()
            proc.stdout.close()
    finally:
        os.close(result_r)
        if result_w >= 0:
            os.close(result_w)
        if stderr_path:
            err.close()
    fields = result.split()
    if proc.returncode != 0 or len(fields) != 5:
        raise BenchError(f"the launcher failed on {argv[0]} (status {proc.returncode})")
    code, wall_ns, user_us, sys_us, rss_kib = (int(f) for f in fields)
    drain.finish()
    return Sample(code, wall_ns / 1e9, (user_us + sys_us) / 1e6, rss_kib, bytes(drain.head),
                  drain.lines, drain.size)


def build_launcher(tmp):
    global LAUNCHER
    binary = tmp / "launch"
    built = subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-o", str(binary),
                            str(Path(__file__).resolve().parent / "launch.c")],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if built.returncode != 0:
        raise BenchError("cannot build the launcher: " +
                         built.stderr.decode("utf-8", "replace").strip()[-1000:])
    LAUNCHER = str(binary)


def launcher_floor(tmp):
    """The least peak RSS a measured child can show: that of a program that does nothing."""
    return max(run_child(["true"], tmp, None, 10).rss_kib for _ in range(3))


def child_env(conf_dir):
    env = dict(os.environ)
    # Everything stays on loopback: no proxy may take the requests elsewhere.
    for key in ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                "ALL_PROXY"):
        env.pop(key, None)
    env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost"
    # Figures are comparable between runs only at the client's default log level.
    env.pop("QZV_SPARK_SUBMIT_LOG_LEVEL", None)
    env["SPARK_CONF_DIR"] = str(conf_dir)
    env["NO_COLOR"] = "1"
    return env


def tail_text(path, limit=2000):
    try:
        return Path(path).read_bytes()[-limit:].decode("utf-8", "replace").strip()
    except OSError:
        return ""


class Service:
    """The private cumulane-service: started on a free loopback port, stopped at the end."""

    def __init__(self, binary, conf_dir, workdir):
        self.out_path = workdir / "service.out"
        self.err_path = workdir / "service.err"
        argv = [str(binary), "--listen", "127.0.0.1:0", "--conf-dir", str(conf_dir),
                "--preload-runs", str(LISTED_RUNS),
                # Runs stay in their state for the whole benchmark.
                "--state-interval-ms", "86400000"]
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.endpoint = self._wait_for_address()

    def _wait_for_address(self):
        deadline = time.monotonic() + SERVICE_START_S
        while time.monotonic() < deadline:
            text = self.out_path.read_text("utf-8", "replace")
            first = text.split("\n", 1)[0]
            if "\n" in text and "http://127.0.0.1:" in first:
                return first[first.index("http://"):].strip()
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        self.stop()
        raise BenchError("cumulane-service did not start: " + (tail_text(self.err_path) or
                                                              "no address announced"))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=10)


def admin_post(endpoint, path, body):
    request = urllib.request.Request(endpoint + path, data=body.encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    # The admin switches are on loopback; never through a proxy.
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(request, timeout=30) as answer:
        return answer.read().decode("utf-8", "replace")


def write_conf(conf_dir, secret):
    conf_dir.mkdir(mode=0o700)
    (conf_dir / "connection.properties").write_text(
        "[Properties]\n"
        f'AccessKeyId = "{ACCESS_KEY_ID}"\n'
        f'AccessKeySecret = "{secret}"\n'
        f'Region = "{REGION}"\n'
        'Endpoint = ""\n'
        f'WorkspaceId = "{WORKSPACE}"\n'
        'ReleaseVersion = "3.4.3"\n')
    # A key pair readable by all is warned about on every run, which the figures would carry.
    (conf_dir / "connection.properties").chmod(0o600)
    (conf_dir / "appversion").write_text("1.0.0\n")


def set_endpoint(conf_dir, endpoint):
    path = conf_dir / "connection.properties"
    path.write_text(path.read_text().replace('Endpoint = ""', f'Endpoint = "{endpoint}"'))


# ---------------------------------------------------------------- figures and printing

def ms(seconds):
    return f"{seconds * 1000:8.1f} ms"


def mib(kib):
    return f"{kib / 1024:6.1f} MiB"


def summary(samples):
    walls = [s.wall_s for s in samples]
    return {
        "wall": statistics.median(walls),
        "wall_min": min(walls),
        "wall_max": max(walls),
        "cpu": statistics.median(s.cpu_s for s in samples),
        "rss": max(s.rss_kib for s in samples),
    }


def check_ok(sample, what, workdir):
    if sample.rc == 128 + signal.SIGKILL:
        raise BenchError(f"{what} was killed: it ran past its time limit")
    if sample.rc != 0:
        raise BenchError(f"{what} exited with status {sample.rc}: "
                         f"{sample.out.decode('utf-8', 'replace').strip()[-500:]} "
                         f"{tail_text(workdir / 'child.err', 500)}".strip())


# ---------------------------------------------------------------- 1. status call

def curl_has_sigv4():
    try:
        help_text = subprocess.run(["curl", "--help", "all"], capture_output=True, timeout=10,
                                   stdin=subprocess.DEVNULL).stdout
    except (OSError, subprocess.TimeoutExpired):
        return False
    return b"--aws-sigv4" in help_text


def curl_argv(ctx, action, body):
    """The signed POST of one action, as curl --aws-sigv4 makes it."""
    # -q: no ~/.curlrc; the key pair comes from a private config file, not the command line.
    return ["curl", "-q", "-K", str(ctx.curl_conf), "-s", "-S",
            "--aws-sigv4", f"aws:amz:{REGION}:qmx",
            "-H", f"Action: {action}", "-H", "Content-Type: application/json",
            "-H", "Version: 2024-08-14", "-d", body, ctx.endpoint + "/"]


def bench_status(ctx):
    print("1. Status call (GetJobRun): cumulane-submit --status against curl --aws-sigv4")
    client = [ctx.submit, "--status", RUN_ID]
    body = ('{"Action":"GetJobRun","Version":"2024-08-14","Region":"%s","WorkspaceId":"%s",'
            '"JobRunId":"%s"}' % (REGION, WORKSPACE, RUN_ID))
    curl = curl_argv(ctx, "GetJobRun", body)

    def one(argv, what):
        s = run_child(argv, ctx.work, ctx.env, STATUS_TIMEOUT_S,
                      stderr_path=ctx.work / "child.err")
        check_ok(s, what, ctx.work)
        return s

    first = one(client, "cumulane-submit --status")
    if f"【{RUN_ID}】".encode() not in first.out:
        raise BenchError("cumulane-submit --status printed no status line: " +
                         first.out.decode("utf-8", "replace").strip()[-500:])

    compare = curl_has_sigv4()
    if not compare:
        print("   this curl has no --aws-sigv4: comparison skipped, client figures only")
    else:
        answer = one(curl, "curl --aws-sigv4").out
        if b'"Code":0' not in answer:
            print("   curl's signed request was not accepted (answer: "
                  f"{answer.decode('utf-8', 'replace')[:200]}): comparison skipped")
            compare = False

    kinds = [("client", client)] + ([("curl", curl)] if compare else [])
    for _ in range(STATUS_WARMUPS):
        for what, argv in kinds:
            one(argv, what)
    samples = {what: [] for what, _ in kinds}
    deadline = time.monotonic() + STATUS_BUDGET_S
    for i in range(STATUS_RUNS):
        if time.monotonic() > deadline:
            print(f"   time budget spent: stopped after {i} rounds")
            break
        # Alternate who goes first, so neither always follows the other's cache effects.
        for what, argv in (kinds if i % 2 == 0 else kinds[::-1]):
            s = one(argv, what)
            if what == "curl" and b'"Code":0' not in s.out:
                raise BenchError("curl's signed request stopped being accepted")
            samples[what].append(s)

    rounds = len(samples["client"])
    if rounds == 0:
        raise BenchError("no status round completed within the time budget")
    print(f"   {rounds} alternating runs each, after {STATUS_WARMUPS} warm-ups; wall time "
          "median (min..max), peak RSS")
    labels = {"client": "cumulane-submit --status", "curl": "curl --aws-sigv4"}
    figures = {}
    for what, _ in kinds:
        f = summary(samples[what])
        figures[what] = f
        print(f"   {labels[what]:<26}{ms(f['wall'])}  ({f['wall_min'] * 1000:.1f}.."
              f"{f['wall_max'] * 1000:.1f})  CPU {ms(f['cpu'])}  peak RSS {mib(f['rss'])}")
    if compare:
        ratio = figures["client"]["wall"] / figures["curl"]["wall"]
        verdict = "met" if ratio <= 1.0 else "not met"
        print(f"   ratio client/curl (median wall): {ratio:.2f}   target <= 1.00: {verdict}")
        rss_ratio = figures["client"]["rss"] / figures["curl"]["rss"]
        print(f"   ratio client/curl (peak RSS):    {rss_ratio:.2f}")


# ---------------------------------------------------------------- 2. listing

def is_table_row(line):
    """A row of the job table: its first cell is the row number."""
    return line.split(b"|", 1)[0].strip().isdigit()


def list_side_by_side(ctx, label, client, client_env, curl, rows):
    """Alternating timed runs of the client and curl fetching the same answer: medians, and the
    ratios client/curl against the targets (wall <= 1.2x, CPU <= 1.5x, peak RSS <= 16 MiB)."""
    def one(argv, env, what):
        s = run_child(argv, ctx.work, env, LIST_TIMEOUT_S, stderr_path=ctx.work / "child.err")
        check_ok(s, what, ctx.work)
        return s

    kinds = [("client", client, client_env)] + ([("curl", curl, ctx.env)] if curl else [])
    samples = {what: [] for what, _, _ in kinds}
    deadline = time.monotonic() + LIST_BUDGET_S
    for i in range(LIST_RUNS):
        if time.monotonic() > deadline:
            print("   time budget spent: stopped early")
            break
        for what, argv, env in (kinds if i % 2 == 0 else kinds[::-1]):
            samples[what].append(one(argv, env, what))
    if not samples["client"]:
        raise BenchError("no listing completed within the time budget")
    print(f"   {label}: {len(samples['client'])} alternating runs each after 1 warm-up, "
          f"{rows:,} table rows")
    names = {"client": "cumulane-submit --list", "curl": "curl --aws-sigv4"}
    figures = {}
    for what, _, _ in kinds:
        f = summary(samples[what])
        figures[what] = f
        print(f"     {names[what]:<24}wall median {ms(f['wall']).strip()}  "
              f"({f['wall_min'] * 1000:.1f}..{f['wall_max'] * 1000:.1f})   "
              f"CPU median {ms(f['cpu']).strip()}   peak RSS {mib(f['rss']).strip()}")
    f = figures["client"]
    verdict = "met" if f["rss"] <= 16 * 1024 else "not met"
    print(f"     client peak RSS {mib(f['rss']).strip()}   target <= 16 MiB: {verdict}")
    if curl:
        wall = f["wall"] / figures["curl"]["wall"]
        cpu = f["cpu"] / figures["curl"]["cpu"] if figures["curl"]["cpu"] > 0 else float("inf")
        print(f"     ratio client/curl: wall {wall:.2f} (target <= 1.20: "
              f"{'met' if wall <= 1.2 else 'not met'}), CPU {cpu:.2f} (target <= 1.50: "
              f"{'met' if cpu <= 1.5 else 'not met'})")


def bench_list(ctx):
    print(f"2. Listing {LISTED_RUNS:,} runs: cumulane-submit --list {LISTED_RUNS} against "
          "curl --aws-sigv4 fetching the same answer, plain and gzip")
    client = [ctx.submit, "--list", str(LISTED_RUNS)]
    body = ('{"Action":"ListJobRuns","Version":"2024-08-14","Region":"%s","WorkspaceId":"%s",'
            '"MaxResults":%d}' % (REGION, WORKSPACE, LISTED_RUNS))
    curl = curl_argv(ctx, "ListJobRuns", body)

    # The warm-up proves the whole list came.
    s = run_child(client, ctx.work, ctx.env, LIST_TIMEOUT_S, counts=is_table_row,
                  stderr_path=ctx.work / "child.err")
    check_ok(s, "cumulane-submit --list", ctx.work)
    rows = s.lines
    if rows < LISTED_RUNS:
        raise BenchError(f"cumulane-submit --list {LISTED_RUNS} showed only {rows} rows")

    answer = b""
    if not curl_has_sigv4():
        print("   this curl has no --aws-sigv4: comparison skipped, client figures only")
        curl = None
    else:
        # The whole answer, kept for the plain case (run_child keeps only its start).
        answer = subprocess.run(curl, capture_output=True, timeout=LIST_TIMEOUT_S, env=ctx.env,
                                stdin=subprocess.DEVNULL).stdout
        if not answer.startswith(b'{"Code":0'):
            print("   curl's signed request was not accepted (answer: "
                  f"{answer.decode('utf-8', 'replace')[:200]}): comparison skipped")
            curl = None
    if not curl:
        list_side_by_side(ctx, "the local service", client, ctx.env, None, rows)
        return
    # The client always accepts gzip, which the local service then sends: curl asks the same.
    gzip_curl = list(curl)
    gzip_curl.insert(1, "--compressed")
    list_side_by_side(ctx, f"gzip answer ({len(answer) / 1e6:.1f} MB unpacked) from the local "
                      "service", client, ctx.env, gzip_curl, rows)
    # The same bytes unpacked, from a fixed-answer server that never compresses, to both.
    server = FixedAnswers()
    try:
        server.bodies["ListJobRuns"] = answer
        env = fixed_answer_env(ctx, server)
        plain_curl = [a.replace(ctx.endpoint, server.endpoint) for a in curl]
        run_child(client, ctx.work, env, LIST_TIMEOUT_S, stderr_path=ctx.work / "child.err")
        list_side_by_side(ctx, f"plain answer {len(answer) / 1e6:.1f} MB from a fixed-answer "
                          "server", client, env, plain_curl, rows)
    finally:
        server.stop()


# ---------------------------------------------------------------- 4. long list answers

LONG_LIST_TIMEOUT_S = 120.0


class FixedAnswers:
    """A loopback server that answers every POST (and GET) with the body set for its Action
    header (or query key), whatever the signature: the client's memory on a given answer is
    what is measured."""

    def __init__(self):
        bodies = self.bodies = {}

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                query = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
                self.answer(query.get("Action", [""])[0])

            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", "0")))
                self.answer(self.headers.get("Action", ""))

            def answer(self, action):
                body = bodies.get(action, b'{"Code":1,"Message":"?"}')
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.endpoint = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def flink_runs_answer(count):
    runs = ",".join(
        '{"JobRunId":"fjr-%07d","Name":"flink-stream-%07d","WorkspaceId":"%s",'
        '"State":"Running","SubmitTime":"2026-12-15 10:00:00","StartTime":"2026-12-15 10:00:05",'
        '"EndTime":"","ReleaseVersion":"v1_19","ResourceUsage":%d,'
        '"FlinkDeploymentData":{"Name":"flink-stream-%07d","JobCores":1,"JobMemory":"2g"}}'
        % (i, i, WORKSPACE, i % 97, i) for i in range(count))
    return ('{"Code":0,"Message":"","RequestId":"r","Data":{"TotalCount":%d,"MaxResults":%d,'
            '"JobRuns":[%s]}}' % (count, count, runs)).encode()


def empty_records_answer(key, count):
    return ('{"Code":0,"Data":{"%s":[%s]}}' % (key, ",".join(["{}"] * count))).encode()


def fixed_answer_env(ctx, server):
    """The client's environment with settings that point at the fixed-answer server."""
    conf = ctx.work.parent / "conf-fixed"
    conf.mkdir(mode=0o700, exist_ok=True)
    source = Path(ctx.env["SPARK_CONF_DIR"])
    text = (source / "connection.properties").read_text()
    text = text.replace(ctx.endpoint, server.endpoint)
    (conf / "connection.properties").write_text(text)
    (conf / "connection.properties").chmod(0o600)
    (conf / "appversion").write_text((source / "appversion").read_text())
    return dict(ctx.env, SPARK_CONF_DIR=str(conf))


def bench_long_lists(ctx):
    print("4. Long list answers: peak RSS of cumulane-submit against a fixed answer")
    cases = [
        ("flink", "ListFlinkJobRuns", flink_runs_answer(100_000), 100_000,
         "100,000 Flink runs", lambda size: 3 * size + 16 * 1024 * 1024),
        ("ray", "ListRayJobRuns", empty_records_answer("JobRuns", 1_000_000), 1_000_000,
         "1,000,000 empty Ray runs", lambda size: 160 * 1024 * 1024),
        ("sync", "ListJuiceFsSyncJob", empty_records_answer("Jobs", 1_000_000), 1_000_000,
         "1,000,000 empty sync jobs", lambda size: 160 * 1024 * 1024),
    ]
    server = FixedAnswers()
    env = fixed_answer_env(ctx, server)
    try:
        for engine, action, body, count, label, bound in cases:
            server.bodies[action] = body
            argv = [ctx.submit, "--engine", engine, "--list", str(count)]
            s = run_child(argv, ctx.work, env, LONG_LIST_TIMEOUT_S,
                          counts=lambda line: line.endswith(b"|"),
                          stderr_path=ctx.work / "child.err")
            check_ok(s, f"cumulane-submit --engine {engine} --list", ctx.work)
            rows = s.lines - 2  # the column names and the rule
            if rows != count:
                raise BenchError(f"{label}: the table showed {rows:,} rows")
            limit = bound(len(body))
            verdict = "met" if s.rss_kib * 1024 <= limit else "not met"
            print(f"   {label:<26}answer {len(body) / 1e6:6.1f} MB   peak RSS "
                  f"{mib(s.rss_kib).strip():>10}   target <= {limit / 2**20:.0f} MiB: {verdict}")
            del server.bodies[action]
    finally:
        server.stop()


# ---------------------------------------------------------------- 5. JSON documents, odd cells

def status_answer_with(field, size):
    """A run's answer whose one field holds `size` bytes of "<", which JSON writes as six."""
    return ('{"Code":0,"Message":"","RequestId":"r","Data":{"JobRunId":"%s","State":"Running",'
            '"%s":"%s"}}' % (RUN_ID, field, "<" * size)).encode()


def started_answer():
    return ('{"Code":0,"Message":"","RequestId":"r","Data":{"JobRunId":"%s","State":"Submitted"}}'
            % RUN_ID).encode()


def ended_answer():
    return ('{"Code":0,"Message":"","RequestId":"r","Data":{"JobRunId":"%s","State":"Succeeded"}}'
            % RUN_ID).encode()


def one_line_log_answer(size):
    """A driver-log page of one line of `size` bytes of '"', which JSON writes as two."""
    meta = '{"count":1,"total":1,"position":0,"page":"0","size":"1","from":"0","tail":"",' \
           '"version":1}\n'
    return meta.encode() + b'"' * size + b"\n"


# A Spark submission the client accepts.
SUBMISSION = ["--driver-cores", "1", "--driver-memory", "1g", "--executor-cores", "1",
              "--executor-memory", "1g", "--num-executors", "1", "--name", "pi", "--class",
              "a.Pi", "local:///pi.jar"]


def one_odd_row_answer(key, count):
    """`count` empty records, one of which (in the middle) has a tab in a shown cell."""
    rows = ["{}"] * count
    rows[count // 2] = '{"JobId":"odd\\tcell"}'
    return ('{"Code":0,"Data":{"%s":[%s]}}' % (key, ",".join(rows))).encode()


DOCUMENT_TIMEOUT_S = 300.0


def bench_documents(ctx):
    print("5. JSON documents and odd cells: peak RSS of cumulane-submit against a fixed answer")
    named_run = status_answer_with("Name", 32 * 2**20).replace(b'"Running"', b'"Succeeded"')
    cases = [
        ({"GetJobRun": status_answer_with("ErrorReason", 100_000_000)},
         ["--status", RUN_ID, "--output", "json"], "--status, 100 MB field, JSON", 500_000_000),
        ({"ListJuiceFsSyncJob": empty_records_answer("Jobs", 4_000_000)},
         ["--engine", "sync", "--list", "4000000", "--output", "json"],
         "4,000,000 empty sync jobs, JSON", 4_000_000 * 2),
        ({"ListFlinkJobRuns": flink_runs_answer(100_000)},
         ["--engine", "flink", "--list", "100000", "--output", "json"],
         "100,000 Flink runs, JSON", 100_000 * 100),
        ({"ListJuiceFsSyncJob": one_odd_row_answer("Jobs", 1_000_000)},
         ["--engine", "sync", "--list", "1000000"],
         "1,000,000 sync jobs, one tab", 1_000_000 * 20),
        # The ended event carries the run's last record: a 32 MiB name escapes to 192 MiB.
        ({"StartJobRun": started_answer(), "GetJobRun": named_run},
         ["--wait", "--poll-interval", "100ms", "--output", "jsonl", *SUBMISSION],
         "submit --wait, 32 MiB name, JSONL", 32 * 2**20 * 6),
        # Each log event escapes its line: 32 MiB of '"' is 64 MiB of event, written twice
        # (the tail, then the same page once more when the run has ended).
        ({"GetSparkLog": one_line_log_answer(32 * 2**20), "GetJobRun": ended_answer()},
         ["--logs", RUN_ID, "-f", "--wait", "--poll-interval", "100ms", "--output", "jsonl"],
         "--logs -f, 32 MiB line, JSONL", 32 * 2**20 * 2),
    ]
    server = FixedAnswers()
    env = fixed_answer_env(ctx, server)
    failures = []
    try:
        for bodies, args, label, least_output in cases:
            server.bodies.update(bodies)
            try:
                # The table of a JSON run goes to standard error: not kept, it would fill the
                # disk.
                s = run_child([ctx.submit, *args], ctx.work, env, DOCUMENT_TIMEOUT_S,
                              stderr_path=os.devnull)
                check_ok(s, f"cumulane-submit {' '.join(args[:3])}", ctx.work)
                if s.size < least_output:
                    raise BenchError(f"{label}: only {s.size:,} bytes written")
            except BenchError as e:
                failures.append(str(e))
                print(f"   {label:<34}COULD NOT MEASURE: {e}")
                continue
            finally:
                server.bodies.clear()
            answered = sum(len(body) for body in bodies.values())
            limit = 3 * answered + 16 * 1024 * 1024
            verdict = "met" if s.rss_kib * 1024 <= limit else "not met"
            print(f"   {label:<34}answer {answered / 1e6:6.1f} MB   written "
                  f"{s.size / 1e6:7.1f} MB   peak RSS {mib(s.rss_kib).strip():>10}   "
                  f"target <= {limit / 2**20:.0f} MiB: {verdict}   wall {s.wall_s:.1f} s")
        if failures:
            raise BenchError(f"{len(failures)} case(s) not measured")
    finally:
        server.stop()


# ---------------------------------------------------------------- 3. driver log

def is_log_line(line):
    return line.startswith(b"INFO driver ")


def bench_logs(ctx):
    print(f"3. Driver log of {LOG_LINES:,} lines: cumulane-submit --logs {RUN_ID} -n N "
          "(output drained, lines counted)")
    results = {}
    deadline = time.monotonic() + LOG_BUDGET_S
    for tail in (20_000, 100_000):
        argv = [ctx.submit, "--logs", RUN_ID, "-n", str(tail)]
        samples = []
        for _ in range(LOG_RUNS):
            if samples and time.monotonic() > deadline:
                print(f"   time budget spent: -n {tail} measured {len(samples)} time(s)")
                break
            s = run_child(argv, ctx.work, ctx.env, LOG_TIMEOUT_S, counts=is_log_line,
                          stderr_path=ctx.work / "child.err")
            check_ok(s, f"cumulane-submit --logs -n {tail}", ctx.work)
            if s.lines != tail:
                raise BenchError(f"cumulane-submit --logs -n {tail} printed {s.lines} log lines")
            samples.append(s)
        results[tail] = summary(samples)
        results[tail]["runs"] = len(samples)
    for tail, f in results.items():
        pages = -(-tail // 10_000)
        print(f"   -n {tail:<7} {pages:>2} tail page(s), {f['runs']} run(s): "
              f"CPU user+sys median {ms(f['cpu']).strip()}   peak RSS {mib(f['rss']).strip()}"
              f"   wall median {f['wall']:.1f} s (includes 2 s between pages)")
    ratio = results[100_000]["rss"] / results[20_000]["rss"]
    verdict = "met" if ratio < 5.0 else "not met"
    print(f"   peak RSS ratio -n 100000 / -n 20000: {ratio:.2f}   "
          f"(5x the lines should not take 5x the memory: {verdict})")
    # The whole log saved to a file: 100 pages fetched back to back, then the tail.
    saved = ctx.work / "driver.log"
    s = run_child([ctx.submit, "--logs", RUN_ID, "--save", str(saved)], ctx.work, ctx.env,
                  LOG_TIMEOUT_S, counts=is_log_line, stderr_path=ctx.work / "child.err")
    check_ok(s, "cumulane-submit --logs --save", ctx.work)
    with open(saved, "rb") as f:
        lines = sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))
    size = saved.stat().st_size
    saved.unlink()
    if lines != LOG_LINES:
        raise BenchError(f"cumulane-submit --logs --save wrote {lines:,} lines")
    print(f"   --save of {LOG_LINES:,} lines ({size / 1e6:.1f} MB file): CPU user+sys "
          f"{ms(s.cpu_s).strip()}   peak RSS {mib(s.rss_kib).strip()}   wall {s.wall_s:.1f} s")


# ---------------------------------------------------------------- main

class Context:
    pass


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    build = Path(sys.argv[1]).resolve()
    submit = build / "cumulane-submit"
    service_bin = build / "cumulane-service"
    for binary in (submit, service_bin):
        if not os.access(binary, os.X_OK):
            print(f"bench: {binary} is missing; build first (make build)", file=sys.stderr)
            return 1

    sys.stdout.reconfigure(line_buffering=True)  # progress shows under make, too
    # A stop request ends the benchmark through the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))

    failures = 0
    with tempfile.TemporaryDirectory(prefix="cumulane-bench-") as tmp:
        tmp = Path(tmp)
        ctx = Context()
        ctx.submit = str(submit)
        ctx.work = tmp / "work"
        ctx.work.mkdir()
        conf = tmp / "conf"
        secret = secrets.token_urlsafe(24)  # a fresh key pair each run; nothing built in
        write_conf(conf, secret)
        ctx.curl_conf = tmp / "curl.conf"
        ctx.curl_conf.touch(mode=0o600)
        ctx.curl_conf.write_text(f'user = "{ACCESS_KEY_ID}:{secret}"\n')
        ctx.env = child_env(conf)

        started = time.monotonic()
        try:
            build_launcher(tmp)
            floor = launcher_floor(tmp)
            service = Service(service_bin, conf, tmp)
        except (BenchError, OSError, subprocess.TimeoutExpired) as e:
            print(f"bench: {e}", file=sys.stderr)
            return 1
        try:
            ctx.endpoint = service.endpoint
            set_endpoint(conf, ctx.endpoint)
            admin_post(ctx.endpoint, "/admin/run",
                       '{"JobRunId":"%s","WorkspaceId":"%s","lines":%d}'
                       % (RUN_ID, WORKSPACE, LOG_LINES))
            print(f"cumulane-submit benchmarks: build {build}, service {ctx.endpoint}, "
                  f"{os.cpu_count()} CPU(s)")
            print(f"peak RSS floor of the method (launching `true`): {mib(floor).strip()}")
            print()
            steps = {"1": bench_status, "2": bench_list, "3": bench_logs, "4": bench_long_lists,
                     "5": bench_documents}
            # BENCH_ONLY="4 5" measures those steps alone.
            chosen = os.environ.get("BENCH_ONLY", "").split() or list(steps)
            for step in (steps[k] for k in chosen if k in steps):
                try:
                    step(ctx)
                except BenchError as e:
                    failures += 1
                    print(f"   COULD NOT MEASURE: {e}")
                print()
        except OSError as e:
            print(f"bench: {e}", file=sys.stderr)
            return 1
        finally:
            service.stop()
        print(f"total time {time.monotonic() - started:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
