#!/usr/bin/env bash
# Fills the armel sysroot folder the cross build links against: SQLite from
# Debian's armel packages (unpacked, not installed, since armel packages need
# not install beside this machine's own C library) and GoogleTest built from
# its Debian source package with the cross compiler.
#
#   cmake/armel/sysroot.sh [FOLDER]     (default build/armel-sysroot)
#
# Needs g++-arm-linux-gnueabi, googletest, cmake and ninja-build installed and
# armel known to dpkg (dpkg --add-architecture armel && apt-get update).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
sysroot="${1:-$root/build/armel-sysroot}"
mkdir -p "$sysroot"
sysroot="$(cd "$sysroot" && pwd)"

if ! dpkg --print-foreign-architectures | grep -qx armel; then
  echo "armel is not a dpkg architecture here: run 'dpkg --add-architecture armel && apt-get update' first" >&2
  exit 1
fi

if [ ! -f "$sysroot/usr/lib/arm-linux-gnueabi/libsqlite3.a" ]; then
  debs="$(mktemp -d)"
  trap 'rm -rf "$debs"' EXIT
  (cd "$debs" && apt-get download -q libsqlite3-dev:armel libsqlite3-0:armel)
  for deb in "$debs"/*.deb; do
    dpkg -x "$deb" "$sysroot"
  done
fi

if [ ! -f "$sysroot/usr/lib/cmake/GTest/GTestConfig.cmake" ]; then
  build="$sysroot/googletest-build"
  cmake -S /usr/src/googletest -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" -DZN_ARMEL_SYSROOT="$sysroot" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sysroot/usr" >/dev/null
  cmake --build "$build"
  cmake --install "$build" >/dev/null
  rm -rf "$build"
fi
echo "armel sysroot ready: $sysroot"
