#!/usr/bin/env bash
# Makes sure the machine has what the build needs.  As root it installs the
# missing Debian packages; otherwise it prints the command to run.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

have_cmd cmake || need+=(cmake)
have_cmd g++ || need+=(g++)
have_cmd make || need+=(make)
have_pkg libgtest-dev || need+=(libgtest-dev)
for extra in "$@"; do
  have_pkg "$extra" || need+=("$extra")
done

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
else
  echo "Missing packages. Run:"
  echo "  sudo apt-get update && sudo apt-get install -y ${need[*]}"
  exit 1
fi
