#!/usr/bin/env bash
# Installs what the build and the tests need: Debian packages (only the missing ones, with one
# apt-get update when something must be installed) and the npm packages from the lockfiles.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/apt-install.sh" "$root/scripts/apt-packages.txt"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "setup: Node.js 20.19 or newer with npm is required" >&2
  exit 1
fi

# npm ci only when the lockfile changed since the last install.
for dir in "$root" "$root/web"; do
  [ -f "$dir/package-lock.json" ] || continue
  stamp="$dir/node_modules/.lirn-installed"
  if [ ! -f "$stamp" ] || [ "$dir/package-lock.json" -nt "$stamp" ]; then
    echo "setup: npm ci in ${dir#$root/}"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    touch "$stamp"
  fi
done
