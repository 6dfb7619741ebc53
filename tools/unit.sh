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
#     --build DIR  the build whose programs run (build/release, else build/asan)
#     --dir DIR    the unit folder (/tmp/zn-unit-UID)
#     --mgc IP     tavrin's controller: one of yours on that loopback address,
#                  instead of h248-mgc
#     --keep       keep the logs when the unit stops
#
# start runs in the foreground: Ctrl-C, the line "stop" on its input, or
# "tools/unit.sh stop" from another shell ends it. A start that fails stops
# what it started and exits non-zero.
set -u

here=$(cd "$(dirname "$0")/.." && pwd)
build=${UNIT_BUILD:-}
unit=${UNIT_DIR:-/tmp/zn-unit-$(id -u)}
mgcIp=""
keep=0
verb=start
shared=${UNIT_SHARED:-$here/../shared}
programs=(management/kelto wan/lintaro gateway/tavrin platform/mipc/mipc-call platform/devices/devsim-ctl)

# The usage lines of the comment above; status 0 on stdout for --help.
usage()
{
    local out=2
    [ "$1" = 0 ] && out=1
    sed -n '/^set -u/q; /^#   /s/^#  //p' "$0" >&"$out"
    exit "$1"
}

# The value of an option, or a usage error when it has none.
value()
{
    if [ "$2" -lt 2 ] || [ -z "$3" ] || [ "${3#--}" != "$3" ]; then
        echo "$1 needs a value" >&2
        usage 2
    fi
}

if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    verb=$1
    shift
fi
while [ $# -gt 0 ]; do
    case $1 in
    --build) value "$1" $# "${2:-}"; build=$(cd "$2" && pwd) || exit 2; shift 2 ;;
    --dir) value "$1" $# "${2:-}"; unit=$2; shift 2 ;;
    --mgc) value "$1" $# "${2:-}"; mgcIp=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) usage 0 ;;
    *) echo "unknown argument: $1" >&2; usage 2 ;;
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
help) usage 0 ;;
*) echo "unknown command: $verb" >&2; usage 2 ;;
esac

complete()
{
    local program
    for program in "${programs[@]}"; do [ -x "$1/$program" ] || return 1; done
}
# Without --build: the optimised build, else the test build.
if [ -z "$build" ]; then
    for candidate in "$here/build/release" "$here/build/asan"; do
        if complete "$candidate"; then build=$candidate; break; fi
    done
fi
if [ -z "$build" ] || ! complete "$build"; then
    echo "the programs (${programs[*]##*/}) are not built in ${build:-build/release or build/asan}:" >&2
    echo "  tools/run-unit.sh builds them and starts the unit" >&2
    exit 1
fi
if [[ -n $mgcIp && ! $mgcIp =~ ^127\.[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "--mgc $mgcIp: the controller must be on a loopback address (127.x.y.z)" >&2
    exit 2
fi
if [ -e "$unit/unit.pid" ] && kill -0 "$(cat "$unit/unit.pid")" 2>/dev/null; then
    echo "a unit already runs in $unit (tools/unit.sh stop)" >&2
    exit 1
fi
if [ -e "$unit/KEPT" ]; then
    echo "$unit holds the logs a unit stopped with --keep kept; move them away or remove them" >&2
    echo "(rm -rf $unit), or start in another folder with --dir DIR" >&2
    exit 1
fi

root=0
[ "$(id -u)" = 0 ] && root=1
netns=""
mgcPid=""
mgcFd=""
pids=()   # "name pid signal" records, stopped in reverse order
sleeper=""

# Only a unit's own folder is ever removed: one a unit that did not stop
# left (its pid file is there) or an empty one.
if [ -e "$unit/unit.pid" ]; then
    echo "removing what a unit that did not stop left in $unit" >&2
    rm -rf "$unit"
elif [ -e "$unit" ] && [ -n "$(ls -A "$unit" 2>/dev/null)" ]; then
    echo "$unit is not empty and holds no unit: give an empty or new folder with --dir DIR" >&2
    exit 1
fi
mkdir -p -m 0700 "$unit" || exit 1
echo $$ >"$unit/unit.pid"

# Stops everything started and exits with the status given (0 after a stop
# that was asked for, non-zero after a start that failed).
stopAll()
{
    trap '' INT TERM HUP
    [ -n "$sleeper" ] && kill "$sleeper" 2>/dev/null
    local i name pid signal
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
        rm -rf "$unit"/*/run "$unit/mgc/in" "$unit/mgc/tmp" "$unit/unit.pid" "$unit/pids"
        date -u >"$unit/KEPT"
        echo "unit stopped; logs kept in $unit (remove it before the next start there)"
    else
        rm -rf "$unit"
        echo "unit stopped"
    fi
    exit "$1"
}
trap 'stopAll 0' INT TERM HUP

# A start step that failed: says why, shows the log that tells more, stops.
failed()
{
    echo "$1" >&2
    if [ -n "${2:-}" ] && [ -s "$2" ]; then
        echo "--- last lines of $2:" >&2
        tail -n 20 "$2" >&2
    fi
    stopAll 1
}

# Remembers a started program (and writes it to the unit's "pids" file, for
# tools that watch the programs).
started()
{
    pids+=("$1 $2 $3")
    echo "$1 $2" >>"$unit/pids"
}

# Waits for a program's socket file; fails the start when the program ends
# first or the socket does not come.
awaitSocket()
{
    local name=$1 pid=$2 socket=$3 log=$4
    for _ in $(seq 300); do
        [ -S "$socket" ] && return 0
        kill -0 "$pid" 2>/dev/null || failed "$name ended at start" "$log"
        sleep 0.1
    done
    failed "$name did not open $socket within 30 s" "$log"
}

# Each program: its runtime folder (mipc sockets) and its state folder.
for p in kelto lintaro tavrin; do
    mkdir -p -m 0700 "$unit/$p/run" "$unit/$p/state"
done

# kelto, the management API server.
MIPC_RUNTIME_DIR=$unit/kelto/run PLATFORM_STATE_DIR=$unit/kelto/state \
    "$build/management/kelto" >"$unit/kelto/out.log" 2>&1 &
started kelto $! TERM
awaitSocket kelto $! "$unit/kelto/run/kelto.sock" "$unit/kelto/out.log"

# lintaro changes real network state: only as root, and only inside a
# namespace of its own whose pon0 is one end of a veth pair.
# A machine that cannot make one (a container without the right) runs the
# unit without lintaro, as it does for a user who is not root.
if [ $root = 1 ] && command -v ip >/dev/null && ip netns add "zn-unit-$$"; then
    netns=zn-unit-$$
    ip netns exec "$netns" sh -c \
        'ip link set lo up && ip link add pon0 type veth peer name olt0 && ip link set pon0 up && ip link set olt0 up' ||
        failed "could not make pon0 in network namespace $netns"
    mkdir -p -m 0700 "$unit/lintaro/tmp"
    MIPC_RUNTIME_DIR=$unit/lintaro/run PLATFORM_STATE_DIR=$unit/lintaro/state \
        PLATFORM_TOOLS_DIR=$here/wan/tools LINTARO_TMP_DIR=$unit/lintaro/tmp LINTARO_PID_DIR=$unit/lintaro/run \
        ip netns exec "$netns" "$build/wan/lintaro" >"$unit/lintaro/out.log" 2>&1 &
    started lintaro $! TERM
    awaitSocket lintaro $! "$unit/lintaro/run/lintaro.sock" "$unit/lintaro/out.log"
elif [ $root = 1 ]; then
    echo "no network namespace for lintaro (ip netns add failed): lintaro not started" >&2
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
    failed "no free loopback addresses or ports for the gateway"
fi

# The controller: h248-mgc (from the workspace's shared folder, beside the
# project) on the gateway's neighbour address, port 2944, driven through a
# FIFO, unless a controller address was given. Without h248-mgc the gateway
# still starts and keeps trying to register, as with a controller that is
# down, until one answers at that address.
mgcNote=""
mgc=$shared/tools/h248-mgc
if [ -z "$mgcIp" ]; then
    mgcIp=$defaultMgcIp
    if [ ! -x "$mgc" ]; then
        mgcNote="no controller ($mgc not found: the folder ../shared beside the project holds it)"
    elif ! command -v erl >/dev/null; then
        mgcNote="no controller (h248-mgc needs Erlang: apt-get install erlang-base erlang-megaco)"
    else
        mkdir -p -m 0700 "$unit/mgc/tmp"
        mkfifo -m 0600 "$unit/mgc/in"
        exec {mgcFd}<>"$unit/mgc/in"
        # Its compiled code goes to the unit folder too, and with it.
        TMPDIR=$unit/mgc/tmp "$mgc" --ip "$mgcIp" --port 2944 --log "$unit/mgc/mgc.log" \
            <"$unit/mgc/in" >"$unit/mgc/out" 2>"$unit/mgc/err" &
        mgcPid=$!
        echo "h248-mgc $mgcPid" >>"$unit/pids"
        for _ in $(seq 300); do
            grep -q '^ready' "$unit/mgc/out" && break
            kill -0 "$mgcPid" 2>/dev/null || break
            sleep 0.1
        done
        grep -q '^ready' "$unit/mgc/out" || failed "h248-mgc did not start" "$unit/mgc/err"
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
<h248_parameter><mg_port>2944</mg_port><mgc_ip>$mgcIp</mgc_ip><mgc_port>2944</mgc_port><bak_mgc_ip>$mgcIp</bak_mgc_ip><bak_mgc_port>2944</bak_mgc_port><reg_mode>0</reg_mode><heart_beat_type>0</heart_beat_type></h248_parameter>
<account><status>1</status></account><account><status>1</status></account>
<h248_user_tid_name><port_id>0</port_id><user_tid_name>aaln/0</user_tid_name></h248_user_tid_name>
<h248_user_tid_name><port_id>1</port_id><user_tid_name>aaln/1</user_tid_name></h248_user_tid_name>
</config>
EOF
ipcns=()
if [ $root = 1 ]; then
    if unshare --ipc true 2>/dev/null; then
        ipcns=(unshare --ipc)
    else
        echo "no IPC namespace for tavrin (unshare --ipc failed): its line event queue stays after it" >&2
    fi
fi
(cd "$t/state" && MIPC_RUNTIME_DIR=$t/run PLATFORM_STATE_DIR=$t/state PLATFORM_DEVSIM_SOCKET=$t/run/devsim.sock \
    TAVRIN_LOG_PREFIX=$t/state/log_mg_ exec "${ipcns[@]}" "$build/gateway/tavrin" -f "$t/state/velcor.xml") \
    >"$t/out.log" 2>&1 &
started tavrin $! INT
tavrinPid=$!
awaitSocket tavrin $tavrinPid "$t/run/tavrin.sock" "$t/out.log"
awaitSocket tavrin $tavrinPid "$t/run/devsim.sock" "$t/out.log"

call="$build/platform/mipc/mipc-call"
# The 32-bit result of a tavrin request, or nothing.
tavrinAsk()
{
    MIPC_RUNTIME_DIR=$t/run "$call" tavrin "$@" 2>/dev/null | sed -n 's/^result: \([-0-9]*\) .*/\1/p'
}
# Registration as the gateway sees it: ROOT (request 6: 1 registered) and
# each line (request 5: 0 not registered, 9 refused, 10 not active, any
# other state registered).
registration()
{
    local root line state text
    root=$(tavrinAsk 6)
    [ "$root" = 1 ] && text="ROOT registered" || text="ROOT not registered"
    for line in 0 1; do
        state=$(tavrinAsk 5 0${line}000000)
        case $state in
        '' | 0 | 9 | 10) text+=", aaln/$line not registered" ;;
        *) text+=", aaln/$line registered" ;;
        esac
    done
    echo "$text"
}
registered=$(registration)
if [ -z "$mgcNote" ]; then
    for _ in $(seq 150); do
        [[ $registered != *"not registered"* ]] && break
        kill -0 $tavrinPid 2>/dev/null || failed "tavrin ended at start" "$t/out.log"
        sleep 0.2
        registered=$(registration)
    done
fi

k="MIPC_RUNTIME_DIR=$unit/kelto/run $call"
g="MIPC_RUNTIME_DIR=$t/run $call"
d="PLATFORM_DEVSIM_SOCKET=$t/run/devsim.sock $build/platform/devices/devsim-ctl"
# The commands as the tool's own usage lists them.
simCommands=$("$build/platform/devices/devsim-ctl" 2>&1 | sed -n 's/^commands: //p')
cat <<EOF
The unit runs in $unit, with the programs of $build.
Traces: kelto/state/trace.log and lintaro/state/trace.log (their requests and events, from the first),
        tavrin/out.log (the gateway's log), mgc/mgc.log (every datagram the controller sent and received).

kelto    mipc endpoint "kelto" in $unit/kelto/run
           $k kelto 45 01000000      # port 1's state
EOF
if [ -n "$netns" ]; then
    cat <<EOF
lintaro  mipc endpoint "lintaro" in $unit/lintaro/run, network namespace $netns (pon0)
           MIPC_RUNTIME_DIR=$unit/lintaro/run $call lintaro 1 $(printf '0%.0s' $(seq 48))
                                   # request 1 (VoIP binding) with no connection: result 0
           ip netns exec $netns ip link
EOF
fi
cat <<EOF
tavrin   mipc endpoint "tavrin" in $t/run; H.248 on $mgIp:2944, controller $mgcIp:2944
         ($registered)
           $g tavrin 6            # ROOT's registration: result 1 when registered
           $g tavrin 5 00000000   # line aaln/0's state: result 1 registered, on hook
         simulated lines ($simCommands):
           $d hook 0 off
EOF
if [ -n "$mgcPid" ]; then
    cat <<EOF
h248-mgc on $mgcIp:2944: events in $unit/mgc/out, commands (TAB-separated lines) into $unit/mgc/in;
         ask for off-hook events on aaln/0, lift its receiver, see the Notify:
           printf 'send\tm1\tlast\tContext = - { Modify = aaln/0 { Events = 1 { al/of } } }\n' >$unit/mgc/in
           timeout 5 sh -c "until grep -q '^reply.m1' $unit/mgc/out; do sleep 0.1; done"   # the gateway took it
           $d hook 0 off
           timeout 5 tail -n +1 -f $unit/mgc/out | grep -m1 'Notify = aaln/0'
                 # request<TAB>1<TAB>4<TAB>Context = - {\n\tNotify = aaln/0 {\n\t\tObservedEvents = 1 {\n\t\t\tal/of...
EOF
elif [ -n "$mgcNote" ]; then
    cat <<EOF
$mgcNote: tavrin keeps trying to register with $mgcIp:2944.
         To attach one, start it on that address, for example
           TMPDIR=$unit $(cd "$shared" 2>/dev/null && pwd || echo ../shared)/tools/h248-mgc --ip $mgcIp --port 2944
         or start the unit again with --mgc IP for a controller of your own on another loopback address.
EOF
else
    echo "controller: yours, at $mgcIp:2944"
fi
echo "Ctrl-C, \"stop\" here, or \"$0 stop${unit:+ --dir $unit}\" ends it."

# Only our own input may stop us; without one, wait for a signal.
if [ -t 0 ]; then
    while read -r line; do
        [ "$line" = stop ] && stopAll 0
    done
fi
while :; do
    sleep 3600 &
    sleeper=$!
    wait $sleeper
done
