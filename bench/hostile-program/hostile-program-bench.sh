#!/usr/bin/env bash
# The real program's GUI thread while a hostile fleet connects: 32 fake
# projectors (HostileFleetPeer, a process of its own) stored in the program's
# list, each sending its host name with its answer to the program's host-name
# watch, and three times more once the connections have settled. The ordinary
# fleet sends "Projector N", the hostile one 1 MB of text. GuiStallMeter pings
# the program's window over X and takes the longest wait for an answer, twice
# per run: at login, from half a second before the login is sent until three
# seconds after every projector has been asked for its host name; settled,
# from half a second before the first of the later names until three seconds
# after the last has been sent. Each run gets an X server and a home of its
# own, logs in as the default account with X key events, and runs one fleet;
# the two fleets take turns. Two more fleets of 8 projectors send ordinary
# names and refuse every request except the watches' with "Not Powered On",
# one of them followed by 4 MB of text: at login they refuse the program's
# own queries; settled, the run presses Set Time (every row is checked), and
# the measurement ends three seconds after each projector has been sent the
# time. Every run also takes the program's resident memory before the login
# and at the end. Prints every run, the medians, and GOAL lines for
# scripts/bench.sh: at login and settled, the hostile fleet's stall at most
# 100 ms longer than the ordinary fleet's, and the long refusals' at most
# 100 ms longer than the short ones'; the memory growth of both refusing
# fleets is reported.
#
# The fleet listens on 127.0.0.1-127.0.0.32, port 3003: run it in a network
# namespace of its own,
#   unshare -n sh -c 'ip link set lo up && bench/hostile-program/hostile-program-bench.sh'
#
#   bench/hostile-program/hostile-program-bench.sh [build folder]    (HOSTILE_RUNS=3)
#
# With HOSTILE_PROFILE=<folder>, each run leaves there a perf profile of the
# program's GUI thread over the measured time, the stalls over 50 ms of each
# measurement (seconds since its meter started, milliseconds) and the
# program's log.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../support/program-bench.sh
source "$ROOT/bench/support/program-bench.sh"
SELF="$(realpath "${BASH_SOURCE[0]}")"
PROJECTORS=32
SETTING_PROJECTORS=8
MARGIN_MS=100
# Where the scene puts Set Time, in the program's window at the top left of
# the screen (the window has a fixed size).
SET_TIME_BUTTON="737 179"

# One run of one fleet ("ordinary", "hostile", "short-refusals" or "long-refusals"), on
# the display and in the home that under-xvfb.sh made for it. Prints the
# longest stall in ms at login and once settled, and the growth of the
# program's resident memory in MB, on one line.
one_run() {
    local kind="$1" build="$2"
    local folder="$XDG_DATA_HOME/Tavrenna Group/Belvane"
    local log="$folder/Logs/Command.log"
    local count="$PROJECTORS" setsTime=
    case "$kind" in *-refusals) count="$SETTING_PROJECTORS"; setsTime=1 ;; esac
    work="$(mktemp -d)"
    write_projector_list "$folder" "$count" "$count"

    mkfifo "$work/fleet-in" "$work/login-meter-in" "$work/meter-in"
    "$build/bench/hostile-program/HostileFleetPeer" "$kind" <"$work/fleet-in" >"$work/fleet-out" &
    FLEET_PID=$!
    exec 3>"$work/fleet-in"
    PROGRAM_PID=
    METER_PID=
    # The figures are taken by then; the home goes with the run.
    trap 'exec 3>&- 4>&- || true
          for p in $METER_PID $PROGRAM_PID $FLEET_PID; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
          rm -rf "$work"' EXIT
    wait_for "$work/fleet-out" ready 30 || { echo "the fleet did not start" >&2; return 1; }

    start_program "$build"
    wait_for "$log" "Belvane Launched" 60
    type_default_login
    local before
    before="$(resident_kib "$PROGRAM_PID")"

    local profiler= name
    name="$kind-$(date +%H%M%S)"
    if [ -n "${HOSTILE_PROFILE:-}" ]; then
        mkdir -p "$HOSTILE_PROFILE"
        # The GUI thread's id is the process's.
        perf record -q -e cpu-clock -e sched:sched_switch -F 250 --call-graph dwarf,8192 -t "$PROGRAM_PID" \
            -o "$HOSTILE_PROFILE/$name.perf" >/dev/null 2>&1 3>&- &
        profiler=$!
    fi
    # At login: the projectors send their names with their first answers.
    "$build/bench/hostile-program/GuiStallMeter" "$WINDOW" <"$work/login-meter-in" >"$work/login-meter-out" \
        2>"$work/login-stalls" 3>&- &
    METER_PID=$!
    exec 4>"$work/login-meter-in"
    sleep 0.5
    xdotool key Return
    wait_for "$log" "$LIST_MARK $count rows" 60 || { echo "no list of $count rows" >&2; return 1; }
    wait_for "$work/fleet-out" connected 120 || { echo "the program did not connect to the fleet" >&2; return 1; }
    # What follows a connection (the names, the first heartbeats, the
    # thumbnails) is done before the settled measurement starts.
    sleep 3
    exec 4>&-
    wait "$METER_PID"
    METER_PID=

    # Settled: the names once more, three times; or Set Time.
    "$build/bench/hostile-program/GuiStallMeter" "$WINDOW" <"$work/meter-in" >"$work/meter-out" 2>"$work/stalls" 3>&- &
    METER_PID=$!
    exec 4>"$work/meter-in"
    sleep 0.5
    echo go >&3
    if [ -n "$setsTime" ]; then
        click "$SET_TIME_BUTTON"
    fi
    wait_for "$work/fleet-out" sent 300 || { echo "the fleet did not send its names or take the time" >&2; return 1; }
    sleep 3
    exec 4>&-
    wait "$METER_PID"
    METER_PID=
    if [ -n "$profiler" ]; then
        kill -INT "$profiler"
        wait "$profiler" || true
        cp "$work/login-stalls" "$HOSTILE_PROFILE/$name.login-stalls"
        cp "$work/stalls" "$HOSTILE_PROFILE/$name.stalls"
        cp "$log" "$HOSTILE_PROFILE/$name.log"
    fi
    kill -0 "$PROGRAM_PID" 2>/dev/null || { echo "the program ended during the run" >&2; return 1; }
    local grown=$(( ($(resident_kib "$PROGRAM_PID") - before) / 1024 ))
    echo "$(awk '/^longest/ {print $2}' "$work/login-meter-out") $(awk '/^longest/ {print $2}' "$work/meter-out") $grown"
}

if [ "${1:-}" = "--one-run" ]; then
    one_run "$2" "$3"
    exit
fi

build="$(realpath "${1:-${BUILD_DIR:-$ROOT/build}}")"
require_built "$build" main/BelvaneMain bench/hostile-program/HostileFleetPeer bench/hostile-program/GuiStallMeter
require_tools Xvfb xdotool
runs="${HOSTILE_RUNS:-3}"

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
printf 'run\tlongest stall (ms) at login, settled, and memory grown (MB): ordinary names\t1 MB names\tshort refusals\t4 MB refusals\n'
for run in $(seq 1 "$runs"); do
    line=
    for kind in ordinary hostile short-refusals long-refusals; do
        line="$line$("$ROOT/tests/program/under-xvfb.sh" "$SELF" --one-run "$kind" "$build")	"
    done
    tr '\t' ' ' <<<"$line" >>"$results"
    printf '%s\t%s\n' "$run" "$line"
done

median() { column_median "$results" "$1"; }
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
# One goal per measurement and pair of fleets: the columns of the fleet and
# of its baseline.
#   goal WHAT BASELINE_WHAT FLEET_COLUMN BASELINE_COLUMN
goal() {
    local figure baseline bound verdict
    figure="$(median "$3")"
    baseline="$(median "$4")"
    bound="$(awk -v o="$baseline" -v m="$MARGIN_MS" 'BEGIN {print o + m}')"
    verdict="$(awk -v h="$figure" -v b="$bound" 'BEGIN {print (h <= b) ? "meets" : "misses"}')"
    printf 'GOAL\thostile-program\tthe program, %s: GUI thread longest stall (median of %s)\t%s ms\t<= %s ms\t%s\n' \
        "$1" "$runs" "$figure" "$bound" "$verdict"
    printf 'GOAL\thostile-program\tbaseline: %s\t%s ms\t-\tinfo\n' "$2" "$baseline"
}
# Columns: 1-3 ordinary, 4-6 hostile, 7-9 short refusals, 10-12 long
# refusals (at login, settled, memory).
goal "32 projectors sending 1 MB host names with their first answers, at login" \
    "the same fleet sending ordinary host names" 4 1
goal "32 projectors sending 1 MB host names x3 once settled" "the same fleet sending ordinary host names" 5 2
goal "8 projectors refusing every request with 4 MB messages, at login" \
    "the same fleet refusing with a short message" 10 7
goal "8 projectors refusing Set Time with 4 MB messages, once settled" "the same fleet refusing with a short message" 11 8
printf 'GOAL\thostile-program\tthe program, 8 projectors refusing with 4 MB messages: resident memory grown from before the login to the end (median of %s)\t%s MB\t-\tinfo\n' \
    "$runs" "$(median 12)"
printf 'GOAL\thostile-program\tbaseline: the same fleet refusing with a short message\t%s MB\t-\tinfo\n' "$(median 9)"
