#!/usr/bin/env bash
# Makes sure the machine has what a build target needs:
#
#   tools/deps.sh PACKAGE...
#
# names the Debian packages that target needs beyond cmake and make, which
# every target runs (the Makefile passes its list: the programs need g++,
# nasm, libunicorn-dev, libreadline-dev, libcapstone-dev and nlohmann-json3-dev; the tests add
# libgtest-dev (and dosbox, tmux, gcovr);
# fuzzing needs clang and libclang-rt-14-dev).  A package counts as present
# when dpkg knows it or when a command of its name is on the PATH.  As root
# the missing ones are installed; otherwise the command to run is printed.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

for want in cmake make "$@"; do
  have_pkg "$want" || have_cmd "$want" || need+=("$want")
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
