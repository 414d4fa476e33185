#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang under ASan and UBSan and runs each for
# FUZZ_SECONDS seconds (default 60), one after the other, each on its own corpus folder under the
# build folder. Stops at the first target that finds a fault; its reproducer stays in the build
# folder (crash-*, leak-*, timeout-*).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/fuzz}"
seconds="${FUZZ_SECONDS:-60}"
jobs="${JOBS:-$(nproc)}"

if [ -z "${SKIP_SETUP:-}" ]; then
  "$root/scripts/apt-install.sh" "$root/scripts/apt-packages.txt"
  "$root/scripts/apt-install.sh" "$root/scripts/fuzz-packages.txt"
fi

CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"

cd "$build"
for target in fuzz_*; do
  [ -x "$target" ] || continue
  name="${target#fuzz_}"
  mkdir -p "corpus/$name"
  echo "fuzz: $name for ${seconds} s"
  status=0
  "./$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "corpus/$name" >"$name.log" 2>&1 || status=$?
  grep -E '^(Done [0-9]+ runs|SUMMARY)' "$name.log" || true
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $name found a fault (its log: $build/$name.log; reproducer in $build)" >&2
    exit 1
  fi
done
echo "fuzz: every target ran ${seconds} s clean"
