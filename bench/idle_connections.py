#!/usr/bin/python3
"""Measures what idle and unfinished connections cost a running engine.

Starts the built engine on a temporary data directory with one profile, then
  1. opens N connections to the proxy port that never send a byte,
  2. opens K connections that announce a large body and send only part of it,
and samples the engine's resident memory and thread count while they are held
and after the server's deadlines have closed them. Run by hand, never in CI:
  bench/idle_connections.py [build directory] [--idle N] [--bodies K] [--body-mb M]
"""
import argparse
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time


def sample(pid):
    rss, threads = 0, 0
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    return rss / 1024.0, threads


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, seconds):
    end = time.time() + seconds
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.1)
    return False


def report(label, pid, t0):
    rss, threads = sample(pid)
    print(f"{time.time() - t0:6.1f} s  {label:<44} rss {rss:7.1f} MB  threads {threads}", flush=True)
    return rss, threads


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--idle", type=int, default=500)
    parser.add_argument("--bodies", type=int, default=8)
    parser.add_argument("--body-mb", type=int, default=45)
    args = parser.parse_args()
    exe = os.path.abspath(os.path.join(args.build, "corvane"))

    data = tempfile.mkdtemp(prefix="corvane-idle-")
    env = dict(os.environ, CORVANE_CONFIG_DIR=data, CORVANE_DISABLE_KEYRING="1")
    port = free_port()
    engine = subprocess.Popen([exe, "--console"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    end = time.time() + 60
    while not os.path.exists(os.path.join(data, "control.json")) and time.time() < end:
        time.sleep(0.1)
    subprocess.run([exe, "profiles", "add", "idle", "--port", str(port), "--upstream-url",
                    "http://127.0.0.1:9", "--api-key", "sk-idle-bench"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    try:
        if not wait_for_port(port, 120):
            print("the engine did not open its port", file=sys.stderr)
            return 1
        time.sleep(1)
        t0 = time.time()
        base, _ = report("engine up, no clients", engine.pid, t0)

        idle = []
        for _ in range(args.idle):
            idle.append(socket.create_connection(("127.0.0.1", port)))
        time.sleep(2)
        held, held_threads = report(f"{args.idle} idle connections held", engine.pid, t0)
        refused = 0
        for s in idle:
            s.settimeout(0.05)
            try:
                if s.recv(64).startswith(b"HTTP/1.1 503"):
                    refused += 1
            except OSError:
                pass
        print(f"        answered 503 at once: {refused}; per held connection "
              f"{(held - base) * 1024 / max(1, args.idle - refused):.1f} KB")
        time.sleep(35)
        report("after the 30 s idle deadline", engine.pid, t0)
        for s in idle:
            s.close()
        time.sleep(2)
        report("idle connections closed", engine.pid, t0)

        size = args.body_mb * 1024 * 1024
        chunk = b"x" * (1024 * 1024)
        bodies = []
        for _ in range(args.bodies):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(f"POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                      f"Content-Type: application/json\r\nContent-Length: {size}\r\n\r\n".encode())
            bodies.append(s)
        statuses = [None] * len(bodies)

        def send(i, s):
            s.settimeout(10)
            try:
                for _ in range(args.body_mb - 1):
                    s.sendall(chunk)
                statuses[i] = "sent"
            except OSError:
                statuses[i] = "cut"
        senders = [threading.Thread(target=send, args=(i, s)) for i, s in enumerate(bodies)]
        for t in senders:
            t.start()
        for t in senders:
            t.join()
        time.sleep(1)
        report(f"{args.bodies} bodies of {args.body_mb} MB, 1 MB short", engine.pid, t0)
        print(f"        senders: {statuses.count('sent')} sent all but 1 MB, {statuses.count('cut')} were cut off "
              "(a body that does not fit the shared budget gets 503 and a close)")
        for s in bodies:
            s.close()
        time.sleep(2)
        report("unfinished bodies closed", engine.pid, t0)
    finally:
        engine.terminate()
        engine.wait(timeout=30)
        subprocess.run(["rm", "-rf", data])
    return 0


if __name__ == "__main__":
    sys.exit(main())
