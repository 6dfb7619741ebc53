#!/usr/bin/env bash
# The unit's figures, measured on the running simulated unit (tools/unit.sh):
#  - off-hook injected into the device simulator to its Notify at the
#    controller, median and 99th percentile over 200 off-hooks;
#  - a controller Modify to its reply, median and 99th percentile over 200;
#  - CPU time of each program over 60 idle seconds, and its resident memory;
#  - kelto requests per second, 1 and 4 clients (zn_kelto_rate_bench, built
#    by the release preset).
#
#   tools/unit-figures.sh [--build DIR] [--idle SECONDS]
#
# Times include starting devsim-ctl for each off-hook and h248-mgc's own
# encoding and decoding, so they are upper bounds of the gateway's part.
set -u

# Where a long step stands, on standard error so the figures stay apart.
progress() { echo "... $*" >&2; }

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/release
idle=60
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$(cd "$2" && pwd) || exit 2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    *) sed -n '10p' "$0" | sed 's/^# *//' >&2; exit 2 ;;
    esac
done

work=$(mktemp -d)
unit=$work/unit
"$here/tools/unit.sh" --build "$build" --dir "$unit" </dev/null >"$work/unit.out" 2>&1 &
unitPid=$!
finish()
{
    kill -TERM "$unitPid" 2>/dev/null
    wait "$unitPid" 2>/dev/null
    [ -n "${tailPid:-}" ] && kill "$tailPid" 2>/dev/null
    rm -rf "$work"
}
trap 'finish; exit 1' INT TERM

progress "starting the unit"
for _ in $(seq 600); do grep -q '^Ctrl-C' "$work/unit.out" 2>/dev/null && break; sleep 0.1; done
if ! grep -q 'ROOT registered, aaln/0 registered, aaln/1 registered' "$work/unit.out"; then
    echo "the unit did not start and register:" >&2
    cat "$work/unit.out" >&2
    finish
    exit 1
fi
exec {events}< <(exec tail -n +1 -f "$unit/mgc/out")
tailPid=$!
devsim()
{
    PLATFORM_DEVSIM_SOCKET=$unit/tavrin/run/devsim.sock "$build/platform/devices/devsim-ctl" "$@" >/dev/null
}
send()
{
    printf 'send\t%s\tlast\t%s\n' "$1" "$2" >"$unit/mgc/in"
}
# Reads controller lines until one holds every argument.
waitFor()
{
    local line part all
    while read -r -t 20 -u "$events" line; do
        all=1
        for part in "$@"; do [[ $line == *"$part"* ]] || all=0; done
        [ $all = 1 ] && return 0
    done
    echo "no line with: $*" >&2
    return 1
}
now() { echo "${EPOCHREALTIME/./}"; }
# Median and 99th percentile of the microsecond values in a file, in ms.
percentiles()
{
    sort -n "$1" | awk '{ v[NR] = $1 } END {
        m = v[int((NR + 1) / 2)]; p = v[int(NR * 0.99 + 0.999)];
        printf "median %.1f ms, 99th percentile %.1f ms (%d samples)\n", m / 1000, p / 1000, NR }'
}
waitFor 'ServiceChange = aaln/1' || { finish; exit 1; }

# Idle first: nothing asked of any program.
declare -A pidOf
while read -r name pid; do pidOf[$name]=$pid; done <"$unit/pids"
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
declare -A before
for name in "${!pidOf[@]}"; do before[$name]=$(cpu "${pidOf[$name]}"); done
progress "idle for $idle s"
sleep "$idle"
tick=$(getconf CLK_TCK)
echo "Idle for $idle s after registration (CPU time, resident memory):"
for name in tavrin kelto lintaro; do
    [ -n "${pidOf[$name]:-}" ] || continue
    used=$(( $(cpu "${pidOf[$name]}") - ${before[$name]} ))
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/${pidOf[$name]}/status")
    awk -v n="$name" -v u="$used" -v t="$tick" -v r="$rss" 'BEGIN { printf "  %-8s %6.2f s CPU, %6d kB RSS\n", n, u / t, r }'
done

for line in 0 1; do send "e$line" "Context = - { Modify = aaln/$line { Events = 1 { al/of, al/on } } }"; done
waitFor 'reply' 'e1'
: >"$work/offhook"
for round in $(seq 100); do
    ((round % 10 == 1)) && progress "off-hooks: $((2 * round - 2))/200"
    for line in 0 1; do
        t0=$(now)
        devsim hook "$line" off
        waitFor 'request' "Notify = aaln/$line" 'al/of' || break 2
        echo $(( $(now) - t0 )) >>"$work/offhook"
    done
    devsim hook 0 on
    devsim hook 1 on
    waitFor 'request' 'Notify = aaln/' 'al/on' && waitFor 'request' 'Notify = aaln/' 'al/on' || break
done
echo "Off-hook to Notify at the controller: $(percentiles "$work/offhook")"

: >"$work/modify"
for i in $(seq 200); do
    ((i % 20 == 1)) && progress "Modify: $((i - 1))/200"
    t0=$(now)
    send "m$i" "Context = - { Modify = aaln/0 { Events = 1 { al/of, al/on } } }"
    waitFor 'reply' "m$i	" || break
    echo $(( $(now) - t0 )) >>"$work/modify"
done
echo "Modify to reply at the controller: $(percentiles "$work/modify")"

if [ -x "$build/e2e/zn_kelto_rate_bench" ]; then
    echo "kelto requests per second (id 22: a constant; id 2: a port's table row):"
    MIPC_RUNTIME_DIR=$unit/kelto/run "$build/e2e/zn_kelto_rate_bench" --benchmark_min_time=2 2>/dev/null |
        awk '/^BM_Kelto/ { n = split($1, p, "/"); printf "  %-28s %s\n", $1, $NF }'
else
    echo "no $build/e2e/zn_kelto_rate_bench: build the release preset for the kelto rates"
fi
finish
