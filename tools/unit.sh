#!/usr/bin/env bash
# The whole simulated unit on one machine: kelto, lintaro (as root, in a
# network namespace of its own with a pon0), tavrin on the simulated line
# chip and media processor, and an H.248 controller (h248-mgc, or one at an
# address you give). Every program gets its own state and runtime folders
# under one unit folder; stopping removes what was started.
#
#   tools/unit.sh [start] [--build DIR] [--dir DIR] [--mgc IP] [--keep]
#   tools/unit.sh stop [--dir DIR]
#
# start runs in the foreground: Ctrl-C, the line "stop" on its input, or
# "tools/unit.sh stop" from another shell ends it.
set -u

here=$(cd "$(dirname "$0")/.." && pwd)
build=${UNIT_BUILD:-$here/build/asan}
unit=${UNIT_DIR:-/tmp/zn-unit-$(id -u)}
mgcIp=""
keep=0
verb=start
shared=${UNIT_SHARED:-$here/../shared}

usage()
{
    sed -n '9,10p' "$0" | sed 's/^# *//' >&2
    exit 2
}

if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    verb=$1
    shift
fi
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$(cd "$2" && pwd) || exit 2; shift 2 ;;
    --dir) unit=$2; shift 2 ;;
    --mgc) mgcIp=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) usage ;;
    esac
done

case $verb in
stop)
    pid=$(cat "$unit/unit.pid" 2>/dev/null) || { echo "no unit runs in $unit" >&2; exit 1; }
    kill -TERM "$pid" 2>/dev/null || { echo "no unit runs in $unit" >&2; exit 1; }
    while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    echo "unit stopped"
    exit 0
    ;;
start) ;;
*) usage ;;
esac

for program in management/kelto wan/lintaro gateway/tavrin platform/mipc/mipc-call platform/devices/devsim-ctl; do
    if [ ! -x "$build/$program" ]; then
        echo "missing $build/$program: build first (cmake --preset asan && cmake --build --preset asan)" >&2
        exit 1
    fi
done
if [ -e "$unit/unit.pid" ] && kill -0 "$(cat "$unit/unit.pid")" 2>/dev/null; then
    echo "a unit already runs in $unit (tools/unit.sh stop)" >&2
    exit 1
fi

root=0
[ "$(id -u)" = 0 ] && root=1
netns=""
mgcPid=""
mgcFd=""
pids=()   # "name pid signal" records, stopped in reverse order
sleeper=""

rm -rf "$unit"
mkdir -p -m 0700 "$unit" || exit 1
echo $$ >"$unit/unit.pid"

stopAll()
{
    trap '' INT TERM HUP
    [ -n "$sleeper" ] && kill "$sleeper" 2>/dev/null
    local i record name pid signal
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        read -r name pid signal <<<"${pids[i]}"
        kill "-$signal" "$pid" 2>/dev/null
        for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if [ -n "$mgcPid" ]; then
        echo quit >&"$mgcFd"
        for _ in $(seq 30); do kill -0 "$mgcPid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$mgcPid" 2>/dev/null
        wait "$mgcPid" 2>/dev/null
        exec {mgcFd}>&-
    fi
    if [ -n "$netns" ]; then
        # Whatever lintaro started inside (dialler, DHCP client) goes too.
        for pid in $(ip netns pids "$netns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
        ip netns del "$netns" 2>/dev/null
    fi
    if [ $keep = 1 ]; then
        rm -rf "$unit"/*/run "$unit/mgc/in" "$unit/unit.pid"
        echo "unit stopped; logs kept in $unit"
    else
        rm -rf "$unit"
        echo "unit stopped"
    fi
    exit 0
}
trap stopAll INT TERM HUP

# Remembers a started program (and writes it to the unit's "pids" file, for
# tools that watch the programs).
started()
{
    pids+=("$1 $2 $3")
    echo "$1 $2" >>"$unit/pids"
}

# Each program: its runtime folder (mipc sockets) and its state folder.
for p in kelto lintaro tavrin; do
    mkdir -p -m 0700 "$unit/$p/run" "$unit/$p/state"
done

# kelto, the management API server.
MIPC_RUNTIME_DIR=$unit/kelto/run PLATFORM_STATE_DIR=$unit/kelto/state \
    "$build/management/kelto" >"$unit/kelto/out.log" 2>&1 &
started kelto $! TERM

# lintaro changes real network state: only as root, and only inside a
# namespace of its own whose pon0 is one end of a veth pair.
if [ $root = 1 ] && command -v ip >/dev/null; then
    netns=zn-unit-$$
    if ip netns add "$netns" && ip netns exec "$netns" sh -c \
        'ip link set lo up && ip link add pon0 type veth peer name olt0 && ip link set pon0 up && ip link set olt0 up'; then
        mkdir -p -m 0700 "$unit/lintaro/tmp"
        MIPC_RUNTIME_DIR=$unit/lintaro/run PLATFORM_STATE_DIR=$unit/lintaro/state \
            PLATFORM_TOOLS_DIR=$here/wan/tools LINTARO_TMP_DIR=$unit/lintaro/tmp LINTARO_PID_DIR=$unit/lintaro/run \
            ip netns exec "$netns" "$build/wan/lintaro" >"$unit/lintaro/out.log" 2>&1 &
        started lintaro $! TERM
    else
        echo "could not make network namespace $netns: lintaro not started" >&2
        ip netns del "$netns" 2>/dev/null
        netns=""
    fi
else
    echo "not root: lintaro not started (it needs a network namespace of its own)" >&2
fi

# Whether nothing listens on UDP ADDR:PORT (nor on any address at PORT).
udpFree()
{
    ! ss -uan | awk '{ print $4 }' | grep -qE "^($1|0\.0\.0\.0|\*):$2\$"
}

# The gateway and the controller take the first loopback pair free on port
# 2944, and the gateway's two local event ports the first free pair, so the
# unit runs beside other gateways and tests on this machine.
mgIp=""
for n in $(seq 1 2 99); do
    if udpFree 127.0.0.$n 2944 && udpFree 127.0.0.$((n + 1)) 2944; then
        mgIp=127.0.0.$n
        defaultMgcIp=127.0.0.$((n + 1))
        break
    fi
done
ipcPort=""
for p in $(seq 54547 2 54999); do
    if udpFree 127.0.0.1 "$p" && udpFree 127.0.0.1 $((p - 1)); then ipcPort=$p; break; fi
done
if [ -z "$mgIp" ] || [ -z "$ipcPort" ]; then
    echo "no free loopback addresses or ports for the gateway" >&2
    stopAll
fi

# The controller: h248-mgc on the gateway's neighbour address, port 2944,
# driven through a FIFO, unless a controller address was given.
if [ -z "$mgcIp" ]; then
    if [ ! -x "$shared/tools/h248-mgc" ]; then
        echo "no $shared/tools/h248-mgc: give a controller with --mgc IP" >&2
        stopAll
    fi
    mgcIp=$defaultMgcIp
    mkdir -p -m 0700 "$unit/mgc"
    mkfifo -m 0600 "$unit/mgc/in"
    exec {mgcFd}<>"$unit/mgc/in"
    "$shared/tools/h248-mgc" --ip "$mgcIp" --port 2944 --log "$unit/mgc/mgc.log" \
        <"$unit/mgc/in" >"$unit/mgc/out" 2>"$unit/mgc/err" &
    mgcPid=$!
    echo "h248-mgc $mgcPid" >>"$unit/pids"
    for _ in $(seq 300); do grep -q '^ready' "$unit/mgc/out" && break; sleep 0.1; done
    if ! grep -q '^ready' "$unit/mgc/out"; then
        echo "h248-mgc did not start:" >&2
        cat "$unit/mgc/err" "$unit/mgc/out" >&2
        stopAll
    fi
fi

# tavrin on the simulated devices, with its configuration file in its state
# folder. As root it gets an IPC namespace of its own, so its line event
# queue (a fixed System V key) meets no other gateway and goes with it.
t=$unit/tavrin
echo '<mmp/>' >"$t/state/mmp_cfg.xml"
cat >"$t/state/velcor.xml" <<EOF
<config>
<host_addr>$mgIp</host_addr>
<ipc_server_port>$((ipcPort - 1))</ipc_server_port><ipc_client_port>$ipcPort</ipc_client_port>
<logging><log_level>6</log_level></logging>
<media><configuration_file>$t/state/mmp_cfg.xml</configuration_file></media>
<h248_parameter><mg_port>2944</mg_port><mgc_ip>$mgcIp</mgc_ip><mgc_port>2944</mgc_port><reg_mode>0</reg_mode><heart_beat_type>0</heart_beat_type></h248_parameter>
<account><status>1</status></account><account><status>1</status></account>
<h248_user_tid_name><port_id>0</port_id><user_tid_name>aaln/0</user_tid_name></h248_user_tid_name>
<h248_user_tid_name><port_id>1</port_id><user_tid_name>aaln/1</user_tid_name></h248_user_tid_name>
</config>
EOF
ipcns=()
[ $root = 1 ] && ipcns=(unshare --ipc)
(cd "$t/state" && MIPC_RUNTIME_DIR=$t/run PLATFORM_STATE_DIR=$t/state PLATFORM_DEVSIM_SOCKET=$t/run/devsim.sock \
    TAVRIN_LOG_PREFIX=$t/state/log_mg_ exec "${ipcns[@]}" "$build/gateway/tavrin" -f "$t/state/velcor.xml") \
    >"$t/out.log" 2>&1 &
started tavrin $! INT

registered="no registration yet"
if [ -n "$mgcPid" ]; then
    for _ in $(seq 300); do
        if grep -q 'ServiceChange = root' "$unit/mgc/out"; then registered="registered"; break; fi
        sleep 0.1
    done
fi

k="MIPC_RUNTIME_DIR=$unit/kelto/run $build/platform/mipc/mipc-call"
l="MIPC_RUNTIME_DIR=$unit/lintaro/run $build/platform/mipc/mipc-call"
g="MIPC_RUNTIME_DIR=$t/run $build/platform/mipc/mipc-call"
d="PLATFORM_DEVSIM_SOCKET=$t/run/devsim.sock $build/platform/devices/devsim-ctl"
cat <<EOF
The unit runs in $unit (logs: */out.log, tavrin/state/log_mg_*.txt).

kelto    mipc endpoint "kelto" in $unit/kelto/run
           $k kelto 45 01000000
EOF
if [ -n "$netns" ]; then
    cat <<EOF
lintaro  mipc endpoint "lintaro" in $unit/lintaro/run, network namespace $netns (pon0)
           $l lintaro ID [HEX]
           ip netns exec $netns ip link
EOF
fi
cat <<EOF
tavrin   mipc endpoint "tavrin" in $t/run; H.248 on $mgIp:2944, controller $mgcIp:2944 ($registered)
           $g tavrin 6            # registration state
         simulated lines (hook LINE off|on, digits LINE KEYS, slic-calls, mmp-commands, clear):
           $d hook 0 off
EOF
if [ -n "$mgcPid" ]; then
    cat <<EOF
h248-mgc on $mgcIp:2944: events in $unit/mgc/out, commands (TAB-separated lines) into $unit/mgc/in
           tail -f $unit/mgc/out
           printf 'send\tm1\tlast\tContext = - { Modify = aaln/0 { Events = 1 { al/of } } }\n' >$unit/mgc/in
EOF
fi
echo "Ctrl-C, \"stop\" here, or \"$0 stop\" ends it."

# Only our own input may stop us; without one, wait for a signal.
if [ -t 0 ]; then
    while read -r line; do
        [ "$line" = stop ] && stopAll
    done
fi
while :; do
    sleep 3600 &
    sleeper=$!
    wait $sleeper
done
