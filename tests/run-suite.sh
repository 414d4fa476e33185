#!/usr/bin/env bash
# Runs one end-to-end suite: tests/<suite>/*.test.ts with Node's test runner, one file at a time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
suite="$1"
export LIRN_BUILD="$(cd "$root" && realpath -m "${2:-build/test}")"
export LIRN_ROOT="$root"
export LIRN_ARTIFACTS="$root/tests/artifacts/$suite"
mkdir -p "$LIRN_ARTIFACTS"
shopt -s nullglob
files=("$root"/tests/"$suite"/*.test.ts)
if [ "${#files[@]}" -eq 0 ]; then
  echo "no $suite tests yet"
  exit 0
fi
cd "$root"
exec node --import tsx --test --test-concurrency=1 --test-reporter=spec "${files[@]}"
