#!/usr/bin/env bash
# Installs what the build and the tests need: Debian packages (only the missing ones, with one
# apt-get update when something must be installed) and the npm packages from the lockfiles.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$root/scripts/apt-packages.txt")
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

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
