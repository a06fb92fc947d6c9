#!/usr/bin/env python3
"""The cost of a submission's look for its --idempotency-key, on a private local service.

For each job engine and for 1, 20 and 200 runs of the submission's name in the window (the
newest of them carrying the key, Succeeded, so that each measured run takes it and sends no
submission; Spark reads at most 20 of them), runs `cumulane-submit --idempotency-key` 7 times and prints the requests one run
makes, the median wall time of the whole process and the median span of its requests as the
service's journal timed them. Reports only: exits 1 when something could not be measured.

Usage: key_look.py BUILD_DIR
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

KEY_ID, KEY_SECRET, REGION, WORKSPACE = "AKIDKEYS", "bench-secret-0123456789", "cn-k-1", "ws-k"
RUNS = 7
ENGINES = {
    "spark": ["--driver-cores", "1", "--driver-memory", "1g", "--executor-cores", "1",
              "--executor-memory", "1g", "--num-executors", "1", "--name", "nightly", "etl.py"],
    "flink": ["--engine", "flink", "--name", "nightly", "--job-cores", "1", "--job-memory", "2g",
              "--task-cores", "1", "--task-memory", "1g", "--num-tasks", "1"],
    "ray": ["--engine", "ray", "--name", "nightly", "--head-cores", "1", "--head-memory", "1g",
            "--worker-cores", "1", "--worker-memory", "1g", "--num-workers", "1"],
}
SETTINGS = {"spark": ("SparkSubmitData", "Conf", "spark.cumulane.idempotencyKey="),
            "flink": ("FlinkDeploymentData", "FlinkConf", "cumulane.idempotency-key="),
            "ray": ("RaySubmitData", "Conf", "cumulane.idempotency-key=")}


def post(endpoint, path, body):
    request = urllib.request.Request(endpoint + path, data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as answer:
        return answer.read().decode()


def journal(endpoint):
    with urllib.request.urlopen(endpoint + "/admin/requests", timeout=30) as answer:
        return [json.loads(line) for line in answer.read().decode().splitlines() if line]


def measure(build, engine, candidates, work):
    conf = work / "conf"
    service = subprocess.Popen(
        [str(build / "cumulane-service"), "--listen", "127.0.0.1:0", "--conf-dir", str(conf),
         "--workspace-id", WORKSPACE], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        endpoint = service.stdout.readline().strip().split()[-1]
        text = (conf / "connection.properties").read_text()
        (conf / "connection.properties").write_text(
            "\n".join(l if not l.startswith("Endpoint") else f'Endpoint = "{endpoint}"'
                      for l in text.splitlines()) + "\n")
        record, field, prefix = SETTINGS[engine]
        for i in range(candidates):
            newest = i == candidates - 1
            carries = [prefix + "bench.key"] if newest else []
            post(endpoint, "/admin/run", {"engine": engine, "JobRunId": f"jr-c{i}",
                                          "WorkspaceId": WORKSPACE, "Name": "nightly",
                                          "State": "Succeeded" if newest else "Running",
                                          record: {field: carries}})
        walls, spans, requests = [], [], set()
        env = dict(os.environ, SPARK_CONF_DIR=str(conf), NO_COLOR="1", HOME=str(work))
        for _ in range(RUNS):
            post(endpoint, "/admin/requests/clear", {})
            started = time.monotonic()
            done = subprocess.run([str(build / "cumulane-submit"), "--idempotency-key",
                                   "bench.key", *ENGINES[engine]], cwd=work, env=env,
                                  capture_output=True, text=True, timeout=60)
            walls.append(time.monotonic() - started)
            if done.returncode != 0 or "nothing submitted" not in done.stderr:
                raise RuntimeError(f"{engine} {candidates}: {done.returncode} {done.stderr}")
            seen = journal(endpoint)
            spans.append(seen[-1]["at_ms"] - seen[0]["at_ms"])
            requests.add(", ".join(f"{a} x{n}" for a, n in count(e["action"] for e in seen)))
        return requests, statistics.median(walls) * 1000, statistics.median(spans)
    finally:
        service.terminate()
        service.wait()


def count(actions):
    out = []
    for action in actions:
        if out and out[-1][0] == action:
            out[-1][1] += 1
        else:
            out.append([action, 1])
    return out


def main():
    build = Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        (work / "conf").mkdir()
        (work / "conf" / "connection.properties").write_text(
            f'[Properties]\nAccessKeyId = "{KEY_ID}"\nAccessKeySecret = "{KEY_SECRET}"\n'
            f'Region = "{REGION}"\nEndpoint = ""\nWorkspaceId = "{WORKSPACE}"\n'
            'ReleaseVersion = "3.4.3"\n')
        os.chmod(work / "conf" / "connection.properties", 0o600)
        (work / "conf" / "appversion").write_text("1.0.0\n")
        print(f"{'engine':<6} {'runs':>5}  {'wall ms':>8}  {'requests ms':>11}  requests")
        try:
            for engine in ENGINES:
                for candidates in (1, 20, 200):
                    requests, wall, span = measure(build, engine, candidates, work)
                    print(f"{engine:<6} {candidates:>5}  {wall:>8.1f}  {span:>11.1f}  "
                          f"{' | '.join(sorted(requests))}")
        except (RuntimeError, OSError, subprocess.SubprocessError) as failure:
            print(f"could not measure: {failure}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
