#!/usr/bin/env bash
# The test suite on a fresh Debian 12 machine: installs what it lacks, then
# configures, builds and runs every test under AddressSanitizer and
# UndefinedBehaviorSanitizer (the workflow preset "test").
set -euo pipefail
cd "$(dirname "$0")/.."

tools/needs.sh test
cmake --workflow --preset test
