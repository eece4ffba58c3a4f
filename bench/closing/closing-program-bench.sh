#!/usr/bin/env bash
# The real program's close with its background work, two fleets of 256
# projectors (ClosingFleetPeer, a process of its own) stored in the
# program's list.
#
# The heaviest mix of background work: the first 64 are interrogated and
# their packages trickle in without end; then every other row is upgraded:
# 96 installers that never finish, 16 uploads the projector stops reading,
# and an upload path the projector answers only long after it was asked,
# which holds the upload queue while the rest of the rows wait in it. The
# operator works as a user would, with X key and pointer events: logs in as
# the default account, presses Interrogate, checks every row with the header
# box, types the upgrade file's path and presses Upgrade. Once everything is
# under way the window is asked to close (as a window manager's close button
# does) and the run takes the time until the process has ended; the late
# projector answers its upload path just as the close is asked for.
#
# A fleet that never answers: the projectors accept every connection and
# take every request but answer none. The run logs in, waits until the
# program holds a connection to every projector, then until every
# projector has received all the watch registrations of its row (they all
# wait on it), but at most 5 s (a connection that sends its next request
# only once the last has been answered or given up has not sent them all
# by then; the program gives up a projector that stays silent for 30 s),
# waits 3 s more, counts the device framework's worker threads
# ("DeviceWorker") and the registrations the projectors have received, and
# closes the window the same way.
#
# Each run gets an X server and a home of its own. Prints every run, and
# GOAL lines for scripts/bench.sh, for each fleet: the slowest close (goal:
# at most 2 s), and the requests the projectors received after the program
# began to let go of its connections (goal: none; for the silent fleet
# counted from the close's request, or the first farewell if that came
# first); the worker threads and the registrations at the silent fleet's
# close as info.
#
# The fleet listens on 127.0.0.1-127.0.1.0, ports 3003 and 80: run it in a
# network namespace of its own,
#   unshare -n sh -c 'ip link set lo up && bench/closing/closing-program-bench.sh'
#
#   bench/closing/closing-program-bench.sh [build folder]
#       (CLOSING_RUNS=10 of the heaviest mix, CLOSING_SILENT_RUNS=3 of the
#       silent fleet; CLOSING_FLEETS="heavy silent" runs only those named)
#
# An older build of the program: its library folders as LD_LIBRARY_PATH (the
# program's alone), and BENCH_TOOLS_DIR the build folder of the peer and
# the closer.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../support/program-bench.sh
source "$ROOT/bench/support/program-bench.sh"
SELF="$(realpath "${BASH_SOURCE[0]}")"
PROJECTORS=256
INTERROGATED=64
GOAL_MS=2000
# The silent fleet's close comes this long after every watch registration
# waits, or after the bound from the connection to every projector if that
# comes first.
SILENT_WAIT_S=3
SILENT_BOUND_S=5
# A close that has not ended by then is a hang: the run ends it and fails.
HANG_S=60

# Where the scene puts what the run uses, in the program's window at the top
# left of the screen (the window has a fixed size).
INTERROGATE_BUTTON="1316 231"
SELECT_ALL_BOX="29 303"
UPGRADE_FIELD="158 228"
UPGRADE_BUTTON="353 231"

# Starts the fleet (its arguments given) and opens its orders as descriptor
# 3; sets FLEET_PID, and the trap that ends the run's processes.
start_fleet() {
    mkfifo "$work/fleet-in"
    "$tools/bench/closing/ClosingFleetPeer" "$@" <"$work/fleet-in" >"$work/fleet-out" &
    FLEET_PID=$!
    exec 3>"$work/fleet-in"
    PROGRAM_PID=
    trap 'exec 3>&- || true
          for p in $PROGRAM_PID $FLEET_PID; do kill -9 "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
          rm -rf "$work"' EXIT
    wait_for "$work/fleet-out" ready 60 || { echo "the fleet did not start" >&2; return 1; }
}

# Starts the program and logs in as the default account; returns once the
# list of every projector has been drawn.
log_in() {
    local build="$1" log="$2"
    start_program "$build"
    wait_for "$log" "Belvane Launched" 60
    report_program_libraries "$build"
    type_default_login
    xdotool key Return
    wait_for "$log" "$LIST_MARK $PROJECTORS rows" 60 || { echo "no list of $PROJECTORS rows" >&2; return 1; }
}

# Closes the window and waits for the program's end; sets CLOSE_MS. Tells
# the fleet "closing" once the close has been asked for, unless told it
# has been already (any argument).
close_window() {
    local start end
    start="$(date +%s%N)"
    "$tools/bench/closing/WindowCloser" "$WINDOW"
    [ -n "${1:-}" ] || echo closing >&3
    # A hang is ended, and fails the run.
    wait_for_program_end "$HANG_S"
    end="$(date +%s%N)"
    [ "$PROGRAM_STATUS" -eq 0 ] || { echo "the program ended with $PROGRAM_STATUS (over $HANG_S s is a hang)" >&2; return 1; }
    CLOSE_MS=$(((end - start) / 1000000))
}

# The requests the projectors received after the close, once the program has ended.
requests_after_the_close() {
    echo report >&3
    wait_for "$work/fleet-out" after-close 30 || { echo "the fleet did not report" >&2; return 1; }
    awk '/^after-close/ {print $2}' "$work/fleet-out"
}

# One run of the heaviest mix, on the display and in the home that
# under-xvfb.sh made for it. Prints the close's milliseconds and the
# requests after it, on one line.
heavy_run() {
    local build="$1"
    local folder="$XDG_DATA_HOME/Tavrenna Group/Belvane"
    local log="$folder/Logs/Command.log"
    work="$(mktemp -d)"
    write_projector_list "$folder" "$PROJECTORS" "$INTERROGATED"
    local upgrade
    upgrade="$(make_upgrade_file "$work" 1024 "closing benchmark")"

    start_fleet
    log_in "$build" "$log"
    wait_for "$work/fleet-out" connected 120 || { echo "the program did not connect to the fleet" >&2; return 1; }

    # The first rows are interrogated (the folder field holds the program's
    # own folder); then every row that is not busy is checked and upgraded.
    click "$INTERROGATE_BUTTON"
    wait_for "$work/fleet-out" downloading 120 || { echo "the packages were not fetched" >&2; return 1; }
    click "$SELECT_ALL_BOX"
    click "$UPGRADE_FIELD"
    xdotool type --delay 1 "$upgrade"
    click "$UPGRADE_BUTTON"
    wait_for "$work/fleet-out" busy 120 || { echo "the upgrades did not get under way" >&2; return 1; }
    sleep 1

    close_window
    local after
    after="$(requests_after_the_close)"
    echo "$CLOSE_MS $after"
}

# One run of the silent fleet, on the display and in the home that
# under-xvfb.sh made for it. Prints on one line the close's milliseconds,
# the requests after it, the worker threads at the close, and the
# projectors with all their row's watch registrations, with at least one,
# and the registrations (on their newest connections) at the close.
silent_run() {
    local build="$1"
    local folder="$XDG_DATA_HOME/Tavrenna Group/Belvane"
    local log="$folder/Logs/Command.log"
    work="$(mktemp -d)"
    write_projector_list "$folder" "$PROJECTORS" 0
    start_fleet silent
    log_in "$build" "$log"
    wait_for "$work/fleet-out" connected 120 || { echo "the program did not connect to every projector" >&2; return 1; }
    wait_for "$work/fleet-out" waiting "$SILENT_BOUND_S" || true
    sleep "$SILENT_WAIT_S"
    local workers registered
    workers="$(cat /proc/"$PROGRAM_PID"/task/*/comm 2>/dev/null | grep -cx DeviceWorker || true)"
    echo count >&3
    wait_for "$work/fleet-out" registered 10 || { echo "the fleet did not count" >&2; return 1; }
    registered="$(awk '/^registered/ {print $2, $3, $4}' "$work/fleet-out")"
    # The fleet counts from its mark on: the close is asked for after it.
    echo closing >&3
    wait_for "$work/fleet-out" marked 30 || { echo "the fleet did not mark the close" >&2; return 1; }
    close_window marked
    local after
    after="$(requests_after_the_close)"
    echo "$CLOSE_MS $after $workers $registered"
}

if [ "${1:-}" = "--one-run" ]; then
    tools="$(tools_folder "$3")"
    "$2_run" "$3"
    exit
fi

build="$(realpath "${1:-${BUILD_DIR:-$ROOT/build}}")"
tools="$(tools_folder "$build")"
require_built "$build" main/BelvaneMain
require_built "$tools" bench/closing/ClosingFleetPeer bench/closing/WindowCloser
require_tools Xvfb xdotool zip
fleets="${CLOSING_FLEETS:-heavy silent}"
verdict() { awk -v f="$1" -v b="$2" 'BEGIN {print (f <= b) ? "meets" : "misses"}'; }

results="$(mktemp)"
trap 'rm -f "$results"' EXIT

if [[ " $fleets " == *" heavy "* ]]; then
    runs="${CLOSING_RUNS:-10}"
    printf 'run\tclose (ms)\trequests after the close\n'
    table_of_runs "$results" "$runs" heavy "$build"

    slowest="$(cut -d' ' -f1 "$results" | sort -n | tail -n 1)"
    after="$(cut -d' ' -f2 "$results" | sort -n | tail -n 1)"
    echo "slowest of $runs closes $slowest ms, median $(column_median "$results" 1) ms;" \
         "at most $after requests after a close (load average $(cut -d' ' -f1-3 /proc/loadavg))"
    printf 'GOAL\tclosing\tthe program closed in the heaviest mix, 256 projectors: interrogations downloading, uploads, an upload path asked late, installers that never finish (slowest of %s)\t%s ms\t<= %s ms\t%s\n' \
        "$runs" "$slowest" "$GOAL_MS" "$(verdict "$slowest" "$GOAL_MS")"
    printf 'GOAL\tclosing\trequests the projectors received after the program began to let go of them (most of %s runs)\t%s\t<= 0\t%s\n' \
        "$runs" "$after" "$(verdict "$after" 0)"
    printf 'GOAL\tclosing\tmedian close of the same runs\t%s ms\t-\tinfo\n' "$(column_median "$results" 1)"
fi

if [[ " $fleets " == *" silent "* ]]; then
    : >"$results"
    runs="${CLOSING_SILENT_RUNS:-3}"
    printf 'run\tclose, silent fleet (ms)\trequests after the close\tDeviceWorker threads at the close'
    printf '\tprojectors with all watches waiting\twith some\twatch registrations\n'
    table_of_runs "$results" "$runs" silent "$build"

    slowest="$(cut -d' ' -f1 "$results" | sort -n | tail -n 1)"
    after="$(cut -d' ' -f2 "$results" | sort -n | tail -n 1)"
    echo "silent fleet: slowest of $runs closes $slowest ms, median $(column_median "$results" 1) ms;" \
         "at most $after requests after a close; $(column_median "$results" 3) worker threads at the close (median)" \
         "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
    printf 'GOAL\tclosing\tthe program closed %s s after every watch of 256 projectors that never answer waits, %s s after it connected to every one at most (slowest of %s)\t%s ms\t<= %s ms\t%s\n' \
        "$SILENT_WAIT_S" "$((SILENT_BOUND_S + SILENT_WAIT_S))" "$runs" "$slowest" "$GOAL_MS" "$(verdict "$slowest" "$GOAL_MS")"
    printf 'GOAL\tclosing\trequests the silent projectors received after the close began (most of %s runs)\t%s\t<= 0\t%s\n' \
        "$runs" "$after" "$(verdict "$after" 0)"
    printf 'GOAL\tclosing\tmedian close of the same runs\t%s ms\t-\tinfo\n' "$(column_median "$results" 1)"
    printf 'GOAL\tclosing\tthe device framework'"'"'s worker threads at the close (median of %s)\t%s\t-\tinfo\n' \
        "$runs" "$(column_median "$results" 3)"
    printf 'GOAL\tclosing\tprojectors with all their row'"'"'s watch registrations waiting at the close (fewest of %s)\t%s\t-\tinfo\n' \
        "$runs" "$(cut -d' ' -f4 "$results" | sort -n | head -n 1)"
    printf 'GOAL\tclosing\twatch registrations waiting at the close (median of %s)\t%s\t-\tinfo\n' \
        "$runs" "$(column_median "$results" 6)"
fi
