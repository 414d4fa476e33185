#!/usr/bin/env bash
# scripts/setup.sh [run|test]: installs what the program needs (run), or that and what the tests
# and benchmarks need (test, the default): the Debian packages (only the missing ones, with one
# apt-get update when something must be installed) and the npm packages from the lockfiles.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
profile="${1:-test}"

lists=("$root/scripts/apt-packages.txt")
case "$profile" in
run) ;;
test) lists+=("$root/scripts/test-packages.txt") ;;
*)
  echo "usage: $0 [run|test]" >&2
  exit 2
  ;;
esac
"$root/scripts/apt-install.sh" "${lists[@]}"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "setup: Node.js 20.19 or newer with npm is required" >&2
  exit 1
fi

# npm ci only when the lockfile changed since the last install. The root folder's packages run the
# stand-in and the test harnesses; web/'s build the front end.
for dir in "$root" "$root/web"; do
  [ -f "$dir/package-lock.json" ] || continue
  name="${dir#"$root"}"
  name="${name#/}"
  stamp="$dir/node_modules/.lirn-installed"
  if [ ! -f "$stamp" ] || [ "$dir/package-lock.json" -nt "$stamp" ]; then
    echo "setup: npm packages of ${name:-the repository root}: installing (npm ci)"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    touch "$stamp"
  else
    echo "setup: npm packages of ${name:-the repository root}: up to date"
  fi
done
