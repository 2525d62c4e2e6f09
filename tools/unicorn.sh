#!/usr/bin/env bash
# Makes sure the build has a unicorn of version 2.1 or later.
#
#   tools/unicorn.sh
#
# Debian 12's unicorn 2.0.1 takes the slow path of a store on every store,
# on any page (the page's "written since translated" bit is never set), so
# every push and every store of a program costs a lock, a lookup and an
# allocation: a loop that stores runs ten to twenty times slower than on a
# later unicorn.  When the machine's unicorn is older than 2.1, this fetches
# Debian 13's development package from Debian's archive (its SHA-256 is
# checked) and unpacks it into deps/unicorn, whose static library the build
# prefers (run/CMakeLists.txt).  The package needs nothing newer than the
# machine's C library.  Without the archive the build goes on with the
# machine's unicorn: the same programs run, only slower.
set -euo pipefail
cd "$(dirname "$0")/.."

dest=deps/unicorn
package=pool/main/u/unicorn-engine/libunicorn-dev_2.1.1-2+b2_amd64.deb
sha256=479613e244a6023c03708951a5f0e00fc96c83a4b74b4d74c9fe7d3a9050208b
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

if [ -f "$dest/$sha256" ]; then
  exit 0
fi
version=$(pkg-config --modversion unicorn 2>/dev/null || echo 0)
if printf '2.1\n%s\n' "$version" | sort -V -C; then
  exit 0
fi
if [ "$(dpkg --print-architecture 2>/dev/null)" != amd64 ]; then
  echo "unicorn $version is older than 2.1: programs will run slowly (install unicorn 2.1 or later)"
  exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "Fetching unicorn 2.1.1 (Debian 13's libunicorn-dev) into $dest"
if ! curl -fsS --retry 2 --max-time 120 -o "$tmp/unicorn.deb" "$mirror/$package"; then
  echo "Could not fetch $mirror/$package: building with unicorn $version, programs will run slowly"
  exit 0
fi
if [ "$(sha256sum "$tmp/unicorn.deb" | cut -d' ' -f1)" != "$sha256" ]; then
  echo "The fetched package's SHA-256 is not the expected one: building with unicorn $version"
  exit 0
fi
dpkg-deb -x "$tmp/unicorn.deb" "$tmp/root"
rm -rf "$dest" && mkdir -p "$dest/lib"
cp -r "$tmp/root/usr/include" "$dest/"
cp "$tmp/root"/usr/lib/*/libunicorn.a "$dest/lib/"
touch "$dest/$sha256"
