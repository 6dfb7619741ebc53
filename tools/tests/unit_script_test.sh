#!/usr/bin/env bash
# tools/unit.sh as a person runs it, against this build's programs.
#
#   unit_script_test.sh CASE BUILD_DIR
#
#   start-fails     a program that ends at start fails the start: non-zero
#                   status, and nothing of the unit left
#   no-controller   without h248-mgc the unit runs (the gateway keeps trying
#                   to register) until it is stopped, and stops with status 0;
#                   its banner lists every devsim-ctl command
#   lintaro-hint    the lintaro command the banner prints gets a reply (root)
set -u
case=$1
build=$2
script=$(cd "$(dirname "$0")/.." && pwd)/unit.sh
work=$(mktemp -d)
unit=$work/unit
unitPid=""
# A failed check leaves no unit running behind it.
cleanup()
{
    if [ -n "$unitPid" ] && kill -0 "$unitPid" 2>/dev/null; then
        kill -TERM "$unitPid"
        wait "$unitPid"
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# No controller: these cases need none, and the tests stay off port 2944's peers.
export UNIT_SHARED=$work/no-shared

fail() { echo "FAIL: $*" >&2; [ -f "$work/out" ] && cat "$work/out" >&2; exit 1; }

# Starts the unit in the background and waits for its banner (or its end).
startUnit()
{
    "$script" --build "$1" --dir "$unit" </dev/null >"$work/out" 2>&1 &
    unitPid=$!
    for _ in $(seq 600); do
        grep -q '^Ctrl-C' "$work/out" && return 0
        kill -0 $unitPid 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
stopUnit()
{
    "$script" stop --dir "$unit" >/dev/null || fail "stop failed"
    wait $unitPid
    local status=$?
    [ $status = 0 ] || fail "the stopped unit exited $status"
    [ ! -e "$unit" ] || fail "the unit folder is left after the stop"
}

case $case in
start-fails)
    # The same build, but a gateway that ends as it starts.
    fake=$work/build
    for p in management/kelto wan/lintaro platform/mipc/mipc-call platform/devices/devsim-ctl; do
        mkdir -p "$fake/$(dirname $p)"
        ln -s "$build/$p" "$fake/$p"
    done
    mkdir -p "$fake/gateway"
    printf '#!/bin/sh\necho "cannot start" >&2\nexit 1\n' >"$fake/gateway/tavrin"
    chmod +x "$fake/gateway/tavrin"
    startUnit "$fake" && fail "the start did not fail"
    kill -0 $unitPid 2>/dev/null && { kill $unitPid; fail "the failed start did not end"; }
    wait $unitPid
    status=$?
    [ $status != 0 ] || fail "the failed start exited 0"
    grep -q 'tavrin ended at start' "$work/out" || fail "no word of what failed"
    [ ! -e "$unit" ] || fail "the failed start left its folder"
    ;;
no-controller)
    startUnit "$build" || fail "the unit did not start without a controller"
    pid=$(awk '$1 == "tavrin" { print $2 }' "$unit/pids")
    kill -0 "$pid" 2>/dev/null || fail "tavrin does not run"
    grep -q 'keeps trying to register' "$work/out" || fail "no word of the missing controller"
    # The banner names every command the simulator's tool takes.
    commands=$("$build/platform/devices/devsim-ctl" 2>&1 | sed -n 's/^commands: //p')
    [[ $commands == *state* ]] || fail "devsim-ctl lists no state command: $commands"
    grep -qF "simulated lines ($commands):" "$work/out" || fail "the banner leaves out devsim-ctl commands"
    stopUnit
    ;;
lintaro-hint)
    [ "$(id -u)" = 0 ] || { echo "needs root"; exit 77; }
    startUnit "$build" || fail "the unit did not start"
    hint=$(grep -E '^ +MIPC_RUNTIME_DIR=[^ ]*/lintaro/run .*mipc-call lintaro ' "$work/out" | sed 's/^ *//')
    [ -n "$hint" ] || fail "no lintaro command in the banner"
    reply=$(eval "$hint" 2>&1)
    status=$?
    [ $status = 0 ] && [[ $reply == *"result: 0 "* ]] || fail "the lintaro command gave status $status: $reply"
    stopUnit
    ;;
*)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac
