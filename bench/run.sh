#!/usr/bin/env bash
# Runs the benchmarks of the optimised build (make bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build/bench/bench/policy_bench --benchmark_min_time=0.5
python3 bench/auth_server.py build/bench/bench/auth_server_host
