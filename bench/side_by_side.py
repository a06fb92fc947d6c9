#!/usr/bin/env python3
"""The 10,000-run list of two builds of cumulane-submit, side by side in one run.

For judging one change (a build of the tree with it against one without it): both clients
list the same 10,000 runs, alternating within each pair and which goes first, from the
local service's gzip answer and from a fixed-answer server's plain one. Printed per answer:
median wall and CPU time of each, the ratio B/A of the medians, and as the noise the
quartiles of the pairs' own ratios; then, where valgrind is installed, the instructions one
run of each executes, a figure the machine's load does not move.

Usage: side_by_side.py BUILD_A BUILD_B [PAIRS] (default 31 pairs)
"""

import os
import re
import secrets
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import measure  # noqa: E402

TIMEOUT_S = 60.0


def quartiles(values):
    q = statistics.quantiles(values, n=4)
    return q[0], q[2]


def instructions(argv, env, cwd):
    """Instructions one run executes, counted by callgrind; None without valgrind."""
    try:
        done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                               *argv], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=600)
    except (OSError, subprocess.TimeoutExpired):
        return None
    found = re.search(rb"Collected : (\d+)", done.stderr)
    return int(found.group(1)) if found and done.returncode == 0 else None


def compare(ctx, label, clients, env, pairs):
    def one(argv):
        s = measure.run_child(argv, ctx.work, env, TIMEOUT_S, counts=measure.is_table_row,
                              stderr_path=ctx.work / "child.err")
        measure.check_ok(s, argv[0], ctx.work)
        if s.lines < measure.LISTED_RUNS:
            raise measure.BenchError(f"{argv[0]} showed only {s.lines} rows")
        return s

    for argv in clients.values():
        one(argv)  # warm-up
    samples = {"A": [], "B": []}
    for i in range(pairs):
        order = ("A", "B") if i % 2 == 0 else ("B", "A")
        for side in order:
            samples[side].append(one(clients[side]))
    print(f"  {label}: {pairs} alternating pairs after 1 warm-up each")
    medians = {}
    for side in ("A", "B"):
        wall = statistics.median(s.wall_s for s in samples[side])
        cpu = statistics.median(s.cpu_s for s in samples[side])
        rss = max(s.rss_kib for s in samples[side])
        medians[side] = (wall, cpu)
        print(f"    {side}: wall median {wall * 1000:7.1f} ms   CPU median {cpu * 1000:7.1f} ms"
              f"   peak RSS {rss / 1024:5.1f} MiB")
    for k, what in ((0, "wall"), (1, "CPU ")):
        pair_ratios = [(b.wall_s / a.wall_s) if k == 0 else (b.cpu_s / a.cpu_s)
                       for a, b in zip(samples["A"], samples["B"]) if (a.cpu_s if k else 1) > 0]
        low, high = quartiles(pair_ratios)
        print(f"    B/A {what}: {medians['B'][k] / medians['A'][k]:.3f}   pairs' ratios: median "
              f"{statistics.median(pair_ratios):.3f}, quartiles {low:.3f}..{high:.3f}")
    counts = {side: instructions(clients[side], env, ctx.work) for side in ("A", "B")}
    if None not in counts.values():
        print(f"    instructions: A {counts['A']:,}   B {counts['B']:,}   B/A "
              f"{counts['B'] / counts['A']:.3f}")


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    builds = {side: Path(arg).resolve() for side, arg in zip("AB", sys.argv[1:3])}
    pairs = int(sys.argv[3]) if len(sys.argv) == 4 else 31
    for build in builds.values():
        if not os.access(build / "cumulane-submit", os.X_OK):
            print(f"side_by_side: {build}/cumulane-submit is missing", file=sys.stderr)
            return 1
    sys.stdout.reconfigure(line_buffering=True)
    with tempfile.TemporaryDirectory(prefix="cumulane-side-") as tmp:
        tmp = Path(tmp)
        ctx = measure.Context()
        ctx.work = tmp / "work"
        ctx.work.mkdir()
        conf = tmp / "conf"
        secret = secrets.token_urlsafe(24)
        measure.write_conf(conf, secret)
        ctx.curl_conf = tmp / "curl.conf"
        ctx.curl_conf.touch(mode=0o600)
        ctx.curl_conf.write_text(f'user = "{measure.ACCESS_KEY_ID}:{secret}"\n')
        ctx.env = measure.child_env(conf)
        try:
            measure.build_launcher(tmp)
            service = measure.Service(builds["A"] / "cumulane-service", conf, tmp)
        except (measure.BenchError, OSError) as e:
            print(f"side_by_side: {e}", file=sys.stderr)
            return 1
        server = None
        try:
            ctx.endpoint = service.endpoint
            measure.set_endpoint(conf, ctx.endpoint)
            clients = {side: [str(build / "cumulane-submit"), "--list",
                              str(measure.LISTED_RUNS)] for side, build in builds.items()}
            print(f"A {builds['A']}\nB {builds['B']}")
            compare(ctx, "gzip answer from the local service", clients, ctx.env, pairs)
            body = ('{"Action":"ListJobRuns","Version":"2024-08-14","Region":"%s",'
                    '"WorkspaceId":"%s","MaxResults":%d}'
                    % (measure.REGION, measure.WORKSPACE, measure.LISTED_RUNS))
            answer = subprocess.run(measure.curl_argv(ctx, "ListJobRuns", body),
                                    capture_output=True, timeout=TIMEOUT_S, env=ctx.env,
                                    stdin=subprocess.DEVNULL).stdout
            if not answer.startswith(b'{"Code":0'):
                raise measure.BenchError("curl --aws-sigv4 could not fetch the plain answer")
            server = measure.FixedAnswers()
            server.bodies["ListJobRuns"] = answer
            env = measure.fixed_answer_env(ctx, server)
            compare(ctx, f"plain answer ({len(answer) / 1e6:.1f} MB) from a fixed-answer server",
                    clients, env, pairs)
        except measure.BenchError as e:
            print(f"side_by_side: {e}", file=sys.stderr)
            return 1
        finally:
            if server:
                server.stop()
            service.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
