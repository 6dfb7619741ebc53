#!/usr/bin/env bash
# The main job on a fresh Debian 12 machine: installs what it lacks, builds
# the optimised programs (release preset) and starts the simulated unit
# (tools/unit.sh, which takes the same options: --dir, --mgc, --keep).
#
#   tools/run-unit.sh [unit.sh options]
set -euo pipefail
cd "$(dirname "$0")/.."
for arg in "$@"; do
    case $arg in -h | --help) exec tools/unit.sh --help ;; esac
done

tools/needs.sh build unit
cmake --preset release
cmake --build --preset release --target kelto lintaro tavrin mipc-call devsim-ctl
exec tools/unit.sh --build build/release "$@"
