#!/usr/bin/env bash
# The real program's close in the heaviest mix of background work: 256
# projectors (ClosingFleetPeer, a process of its own) stored in the
# program's list. The first 64 are interrogated and their packages trickle
# in without end; then every other row is upgraded: 96 installers that never
# finish, 16 uploads the projector stops reading, and an upload path the
# projector answers only long after it was asked, which holds the upload
# queue while the rest of the rows wait in it. The operator works as a user
# would, with X key and pointer events: logs in as the default account,
# presses Interrogate, checks every row with the header box, types the
# upgrade file's path and presses Upgrade. Once everything is under way the
# window is asked to close (as a window manager's close button does) and the
# run takes the time until the process has ended; the late projector answers
# its upload path just as the close is asked for. Each run gets an X server
# and a home of its own. Prints every run, and GOAL lines for
# scripts/bench.sh: the slowest close (goal: at most 2 s), and the requests
# the projectors received after the program began to let go of its
# connections (goal: none).
#
# The fleet listens on 127.0.0.1-127.0.1.0, ports 3003 and 80: run it in a
# network namespace of its own,
#   unshare -n sh -c 'ip link set lo up && bench/closing/closing-program-bench.sh'
#
#   bench/closing/closing-program-bench.sh [build folder]    (CLOSING_RUNS=10)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../support/program-bench.sh
source "$ROOT/bench/support/program-bench.sh"
SELF="$(realpath "${BASH_SOURCE[0]}")"
PROJECTORS=256
INTERROGATED=64
GOAL_MS=2000
# A close that has not ended by then is a hang: the run ends it and fails.
HANG_S=60

# Where the scene puts what the run uses, in the program's window at the top
# left of the screen (the window has a fixed size).
INTERROGATE_BUTTON="1316 231"
SELECT_ALL_BOX="29 303"
UPGRADE_FIELD="158 228"
UPGRADE_BUTTON="353 231"

# One run, on the display and in the home that under-xvfb.sh made for it.
# Prints the close's milliseconds and the requests after it, on one line.
one_run() {
    local build="$1"
    local folder="$XDG_DATA_HOME/Tavrenna Group/Belvane"
    local log="$folder/Logs/Command.log"
    work="$(mktemp -d)"
    write_projector_list "$folder" "$PROJECTORS" "$INTERROGATED"
    local upgrade
    upgrade="$(make_upgrade_file "$work" 1024 "closing benchmark")"

    mkfifo "$work/fleet-in"
    "$build/bench/closing/ClosingFleetPeer" <"$work/fleet-in" >"$work/fleet-out" &
    FLEET_PID=$!
    exec 3>"$work/fleet-in"
    PROGRAM_PID=
    trap 'exec 3>&- || true
          for p in $PROGRAM_PID $FLEET_PID; do kill -9 "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
          rm -rf "$work"' EXIT
    wait_for "$work/fleet-out" ready 60 || { echo "the fleet did not start" >&2; return 1; }

    start_program "$build"
    wait_for "$log" "Belvane Launched" 60
    type_default_login
    xdotool key Return
    wait_for "$log" "$LIST_MARK $PROJECTORS rows" 60 || { echo "no list of $PROJECTORS rows" >&2; return 1; }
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

    local start end
    start="$(date +%s%N)"
    "$build/bench/closing/WindowCloser" "$WINDOW"
    echo closing >&3
    # A hang is ended, and fails the run.
    wait_for_program_end "$HANG_S"
    end="$(date +%s%N)"
    [ "$PROGRAM_STATUS" -eq 0 ] || { echo "the program ended with $PROGRAM_STATUS (over $HANG_S s is a hang)" >&2; return 1; }
    echo report >&3
    wait_for "$work/fleet-out" after-close 30 || { echo "the fleet did not report" >&2; return 1; }
    echo "$(((end - start) / 1000000)) $(awk '/^after-close/ {print $2}' "$work/fleet-out")"
}

if [ "${1:-}" = "--one-run" ]; then
    one_run "$2"
    exit
fi

build="$(realpath "${1:-${BUILD_DIR:-$ROOT/build}}")"
require_built "$build" main/BelvaneMain bench/closing/ClosingFleetPeer bench/closing/WindowCloser
require_tools Xvfb xdotool zip
runs="${CLOSING_RUNS:-10}"

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
printf 'run\tclose (ms)\trequests after the close\n'
table_of_runs "$results" "$runs" "$build"

slowest="$(cut -d' ' -f1 "$results" | sort -n | tail -n 1)"
after="$(cut -d' ' -f2 "$results" | sort -n | tail -n 1)"
echo "slowest of $runs closes $slowest ms, median $(column_median "$results" 1) ms;" \
     "at most $after requests after a close (load average $(cut -d' ' -f1-3 /proc/loadavg))"
verdict() { awk -v f="$1" -v b="$2" 'BEGIN {print (f <= b) ? "meets" : "misses"}'; }
printf 'GOAL\tclosing\tthe program closed in the heaviest mix, 256 projectors: interrogations downloading, uploads, an upload path asked late, installers that never finish (slowest of %s)\t%s ms\t<= %s ms\t%s\n' \
    "$runs" "$slowest" "$GOAL_MS" "$(verdict "$slowest" "$GOAL_MS")"
printf 'GOAL\tclosing\trequests the projectors received after the program began to let go of them (most of %s runs)\t%s\t<= 0\t%s\n' \
    "$runs" "$after" "$(verdict "$after" 0)"
printf 'GOAL\tclosing\tmedian close of the same runs\t%s ms\t-\tinfo\n' "$(column_median "$results" 1)"
