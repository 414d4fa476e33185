#!/usr/bin/env bash
# Installs the Debian packages listed in the given files (one a line, # comments) that are missing,
# with one apt-get update when something must be installed, and says which.
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

mapfile -t wanted < <(cat "$@" | grep -vE '^\s*(#|$)' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "setup: Debian packages: all ${#wanted[@]} installed"
  exit 0
fi
echo "setup: installing ${#missing[@]} of ${#wanted[@]} Debian packages (apt-get; the first time takes several minutes): ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
echo "setup: Debian packages installed"
