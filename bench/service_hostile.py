"""What hostile clients cost cumulane-service: its peak memory and how soon others are answered.

Starts a private service, fills its request journal with requests whose bodies escape to six
times their size, then measures one case at a time: a GET of the journal with many byte ranges,
24 journal readers that read slowly, gzip bodies that inflate to gigabytes posted to a path that
takes none, and 1,200 connections that send one head byte now and then while another client
asks for a page. Printed: the service's peak RSS after each case (VmHWM, which only grows, so
each line is the peak so far), and what the others got. Exits 1 only when the service does not
start.
Usage: python3 bench/service_hostile.py BUILD_DIR
"""

import socket
import subprocess
import sys
import tempfile
import threading
import time
import zlib
from pathlib import Path

JOURNAL_REQUESTS = 100
BODY = b"<" * (64 * 1024)


def peak_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def connect(port, source="127.0.0.1", rcvbuf=0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def exchange(port, request, source="127.0.0.1", timeout=60):
    """Sends the request and reads until the service closes or a whole answer is in."""
    s = connect(port, source)
    s.settimeout(timeout)
    s.sendall(request)
    got = b""
    try:
        while True:
            head_end = got.find(b"\r\n\r\n")
            if head_end >= 0:
                head = got[:head_end].decode("latin-1").lower()
                at = head.find("content-length: ")
                if at >= 0:
                    length = int(head[at + 16:].split("\r\n")[0])
                    if len(got) >= head_end + 4 + length:
                        break
            chunk = s.recv(1 << 20)
            if not chunk:
                break
            got += chunk
    except (socket.timeout, ConnectionError):
        pass
    s.close()
    return got


def status_of(answer):
    return answer[9:12].decode("latin-1") if answer.startswith(b"HTTP/1.1 ") else "none"


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
    binary = build / "cumulane-service"
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "out"
        with open(out, "wb") as out_file:
            proc = subprocess.Popen(
                [str(binary), "--listen", "127.0.0.1:0", "--access-key-id", "AK",
                 "--access-key-secret", "bench-secret", "--region", "r1"],
                stdout=out_file, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 20
            while "\n" not in out.read_text() and time.monotonic() < deadline:
                time.sleep(0.05)
            line = out.read_text().split("\n", 1)[0]
            if "http://127.0.0.1:" not in line:
                print("service_hostile: cumulane-service did not start")
                return 1
            port = int(line.rsplit(":", 1)[1])
            run(proc.pid, port)
        finally:
            proc.terminate()
            proc.wait(timeout=60)
    return 0


def run(pid, port):
    print("cumulane-service under hostile clients (peak RSS so far, VmHWM)")
    print(f"  started:                               {peak_kib(pid) / 1024:8.1f} MiB")
    post = (b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            b"Content-Length: %d\r\n\r\n" % len(BODY)) + BODY
    for _ in range(JOURNAL_REQUESTS):
        exchange(port, post)
    journal = exchange(port, b"GET /admin/requests HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    print(f"  journal of {JOURNAL_REQUESTS} requests ({len(journal) / 2**20:.1f} MiB sent): "
          f"{peak_kib(pid) / 1024:8.1f} MiB")

    ranges = b"bytes=0-" + b",0-" * 299
    answer = exchange(port, b"GET /admin/requests HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " +
                      ranges + b"\r\n\r\n")
    print(f"  300 ranges of the journal: {status_of(answer)}, {len(answer) / 2**20:.1f} MiB: "
          f"{peak_kib(pid) / 1024:8.1f} MiB")

    readers = []
    for _ in range(24):
        s = connect(port, rcvbuf=4096)
        s.sendall(b"GET /admin/requests HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        readers.append(s)
    time.sleep(3)
    heads = []
    for s in readers:
        s.settimeout(5)
        try:
            heads.append(status_of(s.recv(16)))
        except (socket.timeout, ConnectionError):
            heads.append("none")
    print(f"  24 slow journal readers ({heads.count('200')} served, {heads.count('503')} "
          f"told to come back): {peak_kib(pid) / 1024:8.1f} MiB")
    for s in readers:
        s.close()

    bomb = zlib.compressobj(9, zlib.DEFLATED, 31)
    compressed = bomb.compress(b"\0" * (512 << 20)) + bomb.flush()
    chunks = b"".join(b"%x\r\n" % len(compressed[i:i + 65536]) + compressed[i:i + 65536] +
                      b"\r\n" for i in range(0, len(compressed), 65536)) + b"0\r\n\r\n"
    request = (b"POST /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Encoding: gzip\r\n"
               b"Transfer-Encoding: chunked\r\n\r\n") + chunks
    statuses = []
    threads = [threading.Thread(target=lambda: statuses.append(status_of(exchange(port, request))))
               for _ in range(4)]
    started = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print(f"  4 gzip bodies of 512 MiB each to /nothing ({', '.join(statuses)}, "
          f"{time.monotonic() - started:.1f} s): {peak_kib(pid) / 1024:8.1f} MiB")

    drips = []
    for _ in range(1200):
        try:
            s = connect(port)
            s.sendall(b"G")
            drips.append(s)
        except OSError:
            break
    time.sleep(1)
    for source in ("127.0.0.1", "127.0.0.2"):
        started = time.monotonic()
        answer = exchange(port, b"GET /ui/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", source)
        print(f"  a page asked from {source} beside {len(drips)} dripping connections: "
              f"{status_of(answer)} in {time.monotonic() - started:.2f} s")
    for s in drips:
        s.close()
    print(f"  after all:                             {peak_kib(pid) / 1024:8.1f} MiB")


if __name__ == "__main__":
    sys.exit(main())
