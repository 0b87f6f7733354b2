#!/usr/bin/env bash
# Runs the benchmarks of the optimised build.
set -euo pipefail
cd "$(dirname "$0")/.."
build/bench/bench/policy_bench --benchmark_min_time=0.5
