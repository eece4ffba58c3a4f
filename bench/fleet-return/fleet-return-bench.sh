#!/usr/bin/env bash
# The real program's GUI thread while its whole fleet drops out and comes
# back, as it does when the switch between them restarts: 256 projectors
# (FleetReturnPeer, a process of its own) stored in the program's list,
# answering every request. Each run gets an X server and a home of its own,
# logs in as the default account with X key events and waits until every
# row is connected with its watches registered. GuiStallMeter pings the
# program's window over X and takes the longest wait for an answer: first
# over a quiet window (nothing happens), then for each of three rounds, from
# half a second before the drop until a second after every projector has
# its row's connection back with all its watches registered. In a round
# every projector stops accepting (a connect is refused) and closes its
# connection at once, stays away for 3 s, and then accepts and answers as
# before. The GUI thread's processor time (its task's user and system time,
# from /proc) is taken over each round's measurement, and the round's
# length from the drop until every watch stands again.
#
# Prints every run, and GOAL lines for scripts/bench.sh: the longest stall
# of every round of every run at most 300 ms, the quiet window's under
# 50 ms; the GUI thread's processor time per round and the rounds' length
# as info. The goals hold on two cores (BENCH_CPUS=0,1).
#
# The fleet listens on 127.0.0.1-127.0.1.0, port 3003: run it in a network
# namespace of its own,
#   unshare -n sh -c 'ip link set lo up && bench/fleet-return/fleet-return-bench.sh'
#
#   bench/fleet-return/fleet-return-bench.sh [build folder]    (FLEET_RETURN_RUNS=3)
#
# An older build of the program: its library folders as LD_LIBRARY_PATH (the
# program's alone), and BENCH_TOOLS_DIR the build folder of the peer and
# the meter.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../support/program-bench.sh
source "$ROOT/bench/support/program-bench.sh"
SELF="$(realpath "${BASH_SOURCE[0]}")"
PROJECTORS=256
ROUNDS=3
AWAY_S=3
QUIET_S=4
# After the login's connections, and between rounds: what follows a
# connection (the first heartbeats, the thumbnails) is done by then.
SETTLE_S=3
TAIL_S=1
ROUND_GOAL_MS=300
QUIET_GOAL_MS=50
# A fleet not back by then fails the run.
RETURN_S=120

# The GUI thread's processor time so far (its task's id is the process's),
# in ms.
gui_cpu_ms() {
    awk -v hz="$(getconf CLK_TCK)" '{print int(($14 + $15) * 1000 / hz)}' "/proc/$PROGRAM_PID/task/$PROGRAM_PID/stat"
}

# Starts the meter on the program's window; stop_meter ends it and sets
# STALL to its longest stall in ms.
start_meter() {
    "$tools/bench/hostile-program/GuiStallMeter" "$WINDOW" <"$work/meter-in" >"$work/meter-out" 2>/dev/null 3>&- &
    METER_PID=$!
    exec 4>"$work/meter-in"
}
stop_meter() {
    exec 4>&-
    wait "$METER_PID"
    METER_PID=
    STALL="$(awk '/^longest/ {print $2}' "$work/meter-out")"
    [ -n "$STALL" ] || { echo "the meter measured nothing" >&2; return 1; }
}

# One run, on the display and in the home that under-xvfb.sh made for it.
# Prints on one line the quiet window's longest stall, then for each round
# its longest stall, the GUI thread's processor time and its length (ms).
one_run() {
    local build="$1"
    tools="$(tools_folder "$build")"
    local folder="$XDG_DATA_HOME/Tavrenna Group/Belvane"
    local log="$folder/Logs/Command.log"
    work="$(mktemp -d)"
    write_projector_list "$folder" "$PROJECTORS" 0

    mkfifo "$work/fleet-in" "$work/meter-in"
    "$tools/bench/fleet-return/FleetReturnPeer" <"$work/fleet-in" >"$work/fleet-out" &
    FLEET_PID=$!
    exec 3>"$work/fleet-in"
    PROGRAM_PID=
    METER_PID=
    trap 'exec 3>&- 4>&- || true
          for p in $METER_PID $PROGRAM_PID $FLEET_PID; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
          rm -rf "$work"' EXIT
    wait_for "$work/fleet-out" ready 60 || { echo "the fleet did not start" >&2; return 1; }

    start_program "$build"
    wait_for "$log" "Belvane Launched" 60
    report_program_libraries "$build"
    type_default_login
    xdotool key Return
    wait_for "$log" "$LIST_MARK $PROJECTORS rows" 60 || { echo "no list of $PROJECTORS rows" >&2; return 1; }
    wait_for "$work/fleet-out" "subscribed 0" "$RETURN_S" || { echo "the program did not connect to the fleet" >&2; return 1; }
    sleep "$SETTLE_S"

    start_meter
    sleep "$QUIET_S"
    local figures round start cpu subscribed
    stop_meter
    figures="$STALL"

    for round in $(seq 1 "$ROUNDS"); do
        [ "$round" -eq 1 ] || sleep "$SETTLE_S"
        start_meter
        sleep 0.5
        cpu="$(gui_cpu_ms)"
        start="$(date +%s%N)"
        echo drop >&3
        wait_for "$work/fleet-out" "dropped $round" 30 || { echo "the fleet did not drop" >&2; return 1; }
        sleep "$AWAY_S"
        echo return >&3
        wait_for "$work/fleet-out" "subscribed $round" "$RETURN_S" || { echo "the fleet did not come back (round $round)" >&2; return 1; }
        subscribed="$(date +%s%N)"
        sleep "$TAIL_S"
        cpu=$(( $(gui_cpu_ms) - cpu ))
        stop_meter
        figures="$figures $STALL $cpu $(( (subscribed - start) / 1000000 ))"
    done
    kill -0 "$PROGRAM_PID" 2>/dev/null || { echo "the program ended during the run" >&2; return 1; }
    echo "$figures"
}

if [ "${1:-}" = "--one-run" ]; then
    one_run "$2"
    exit
fi

build="$(realpath "${1:-${BUILD_DIR:-$ROOT/build}}")"
tools="$(tools_folder "$build")"
require_built "$build" main/BelvaneMain
require_built "$tools" bench/fleet-return/FleetReturnPeer bench/hostile-program/GuiStallMeter
require_tools Xvfb xdotool
runs="${FLEET_RETURN_RUNS:-3}"

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
header='run\tquiet: longest stall (ms)'
for round in $(seq 1 "$ROUNDS"); do
    header="$header\\tround $round: longest stall (ms)\\tGUI CPU (ms)\\tback after (ms)"
done
printf '%b\n' "$header"
table_of_runs "$results" "$runs" "$build"

# The figures of every round of every run, one a line: stall, CPU, length.
rounds() {
    awk '{for (i = 2; i < NF; i += 3) print $i, $(i + 1), $(i + 2)}' "$results"
}
worst_round="$(rounds | cut -d' ' -f1 | sort -n | tail -n 1)"
worst_quiet="$(cut -d' ' -f1 "$results" | sort -n | tail -n 1)"
rounds >"$results.rounds"
median_round="$(column_median "$results.rounds" 1)"
median_cpu="$(column_median "$results.rounds" 2)"
most_cpu="$(cut -d' ' -f2 "$results.rounds" | sort -n | tail -n 1)"
median_length="$(column_median "$results.rounds" 3)"
rm -f "$results.rounds"
echo "longest stall of $((runs * ROUNDS)) rounds $worst_round ms, median $median_round ms; quiet $worst_quiet ms at most;" \
     "GUI CPU per round median $median_cpu ms, most $most_cpu ms; back after $median_length ms (median)" \
     "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
verdict() { awk -v f="$1" -v b="$2" 'BEGIN {print (f <= b) ? "meets" : "misses"}'; }
printf 'GOAL\tfleet-return\t256 projectors dropping together, away %s s and back: GUI thread longest stall from the drop until every watch stands again (slowest of %s rounds)\t%s ms\t<= %s ms\t%s\n' \
    "$AWAY_S" "$((runs * ROUNDS))" "$worst_round" "$ROUND_GOAL_MS" "$(verdict "$worst_round" "$ROUND_GOAL_MS")"
printf 'GOAL\tfleet-return\tthe same 256 projectors connected, nothing happening: GUI thread longest stall over %s s (slowest of %s)\t%s ms\t< %s ms\t%s\n' \
    "$QUIET_S" "$runs" "$worst_quiet" "$QUIET_GOAL_MS" \
    "$(awk -v f="$worst_quiet" -v b="$QUIET_GOAL_MS" 'BEGIN {print (f < b) ? "meets" : "misses"}')"
printf 'GOAL\tfleet-return\tGUI thread processor time per round (median of %s)\t%s ms\t-\tinfo\n' "$((runs * ROUNDS))" "$median_cpu"
printf 'GOAL\tfleet-return\tfrom the drop until every watch stands again (median of %s)\t%s ms\t-\tinfo\n' "$((runs * ROUNDS))" "$median_length"
