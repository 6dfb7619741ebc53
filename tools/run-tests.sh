#!/usr/bin/env bash
# The test suite on a fresh Debian 12 machine: installs what it lacks, then
# configures, builds and runs every test under AddressSanitizer and
# UndefinedBehaviorSanitizer (the steps of the workflow preset "test"), each
# step with its name and duration.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/step.sh

step "packages" tools/needs.sh test
step "asan: configure" cmake --preset asan
step "asan: build" cmake --build --preset asan
step "asan: tests" ctest --preset asan
