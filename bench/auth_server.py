#!/usr/bin/env python3
"""Load figures for the sign-in callback server: wrk throughput and p99
latency for the callback page and the 404 route, memory before and after a
storm of 10,000 connections, and how long a real completion takes while 500
slow clients hold connections open. Loopback only; every loop is bounded."""

import os
import re
import socket
import subprocess
import sys
import time

HOST_BINARY = sys.argv[1] if len(sys.argv) > 1 else "build/bench/bench/auth_server_host"
PORT = 19643
HOST_HEADER = "Host: localhost:19543\r\n"


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def wrk(path):
    # wrk sends "Host: 127.0.0.1:PORT", which the server refuses (403) as a foreign
    # host; give it the callback host instead.
    out = subprocess.run(["wrk", "-t2", "-c32", "-d5s", "--latency", "-H", "Host: localhost:19543",
                          f"http://127.0.0.1:{PORT}{path}"], capture_output=True, text=True, timeout=60).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = re.search(r"99%\s+(\S+)", out).group(1)
    non_2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return rate, p99, int(non_2xx.group(1)) if non_2xx else 0


def completion_ms():
    body = "#access_token=bench"
    started = time.monotonic()
    with socket.create_connection(("127.0.0.1", PORT), timeout=30) as s:
        s.sendall(f"POST /auth/complete HTTP/1.1\r\n{HOST_HEADER}Content-Length: {len(body)}\r\n"
                  f"Connection: close\r\n\r\n{body}".encode())
        reply = b""
        while chunk := s.recv(4096):
            reply += chunk
    assert reply.startswith(b"HTTP/1.1 200"), reply[:40]
    return (time.monotonic() - started) * 1000


def main():
    host = subprocess.Popen([HOST_BINARY, str(PORT)], stdout=subprocess.PIPE, text=True)
    try:
        assert host.stdout.readline().strip() == "ready"
        print(f"memory at start: {rss_kib(host.pid)} KiB")
        for path, name in (("/auth/callback", "callback page"), ("/missing", "404 route")):
            rate, p99, non_2xx = wrk(path)
            print(f"{name}: {rate:.0f} requests/s, p99 {p99}, non-2xx replies {non_2xx}")

        for _ in range(10_000):
            with socket.create_connection(("127.0.0.1", PORT), timeout=5) as s:
                s.sendall(f"GET /auth/callback HTTP/1.1\r\n{HOST_HEADER}\r\n".encode())
        time.sleep(1)
        print(f"memory after 10,000 connections: {rss_kib(host.pid)} KiB")

        slow = []
        for _ in range(500):
            s = socket.create_connection(("127.0.0.1", PORT), timeout=5)
            s.sendall(b"POST /auth/complete HTTP/1.1\r\nContent-Length: 100\r\n\r\n#slow")
            slow.append(s)
        print(f"completion with 500 slow clients connected: {completion_ms():.1f} ms "
              f"(quiet: {completion_ms():.1f} ms)")
        for s in slow:
            s.close()
        print(f"memory at the end: {rss_kib(host.pid)} KiB")
    finally:
        host.terminate()
        host.wait(timeout=10)


if __name__ == "__main__":
    main()
