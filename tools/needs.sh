#!/usr/bin/env bash
# Installs the Debian 12 packages a job needs that the machine lacks (as root,
# or through sudo), and nothing when all are there.
#
#   tools/needs.sh JOB...     JOB: build (the optimised programs), unit (the
#                             running unit), test (the test suite)
set -euo pipefail

declare -A job=(
    [build]="cmake ninja-build g++ libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev"
    [unit]="iproute2 util-linux erlang-base erlang-megaco"
    [test]="cmake ninja-build g++ clang lld libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
            libsqlite3-dev sqlite3 iproute2 iputils-ping net-tools erlang-base erlang-megaco tshark libxml2-utils"
)

[ $# -gt 0 ] || { sed -n '5,6p' "$0" | sed 's/^# *//' >&2; exit 2; }
wanted=()
for name in "$@"; do
    [ -n "${job[$name]:-}" ] || { echo "needs.sh: unknown job $name (build, unit, test)" >&2; exit 2; }
    read -r -a list <<<"${job[$name]//$'\n'/ }"
    wanted+=("${list[@]}")
done

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

echo "installing: ${missing[*]}"
asRoot=()
if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || { echo "needs.sh: run as root (or install sudo) to install them" >&2; exit 1; }
    asRoot=(sudo)
fi
"${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
