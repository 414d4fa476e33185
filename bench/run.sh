#!/usr/bin/env bash
# bench/run.sh <build folder>: runs every benchmark built in <build folder>/bench and prints its
# figures. Benchmarks are never part of the pass/fail path of the tests.
set -euo pipefail
build="${1:?usage: bench/run.sh <build folder>}"

shopt -s nullglob
benches=("$build"/bench/bench_*)
if [ ${#benches[@]} -eq 0 ]; then
    echo "no benchmarks in $build/bench (configure with -DLIRN_BENCH=ON)" >&2
    exit 1
fi
for bench in "${benches[@]}"; do
    [ -f "$bench" ] && [ -x "$bench" ] || continue
    echo "== $(basename "$bench")"
    "$bench" --benchmark_counters_tabular=true
    echo
done
