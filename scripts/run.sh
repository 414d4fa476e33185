#!/usr/bin/env bash
# Starts the desktop program from a build folder.
set -euo pipefail
build="${1:-build/run}"
exe="$build/host/src/main/lirn"
if [ ! -x "$exe" ]; then
  echo "run: $exe was not built" >&2
  exit 1
fi
echo "run: starting $exe (with the stand-in companion beside it, $(dirname "$exe")/lirn-api)"
exec "$exe"
