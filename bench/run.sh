#!/usr/bin/env bash
# Runs the benchmarks of the optimised build (make bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build/bench/bench/policy_bench --benchmark_min_time=0.5
python3 bench/auth_server.py build/bench/bench/auth_server_host

# The hand-off needs the real shell, so it runs on a virtual display.
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 & xvfb=$!
trap 'kill $xvfb' EXIT
for _ in $(seq 50); do [ -s "$number_file" ] && break; sleep 0.1; done
display=":$(head -n1 "$number_file")"
rm -f "$number_file"
home=$(mktemp -d)
DISPLAY=$display NO_AT_BRIDGE=1 HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
  timeout 120 dbus-run-session -- build/bench/bench/handoff_latency 2>/dev/null | grep 'hand-off latency'
rm -rf "$home"
