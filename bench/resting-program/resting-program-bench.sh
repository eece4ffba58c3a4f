#!/usr/bin/env bash
# The real program at rest: the processor time it takes while nothing
# changes on its screen, with two fake projectors connected (RestingFleetPeer,
# a process of its own, whose upgrades end well). Each run gets an X server
# and a home of its own, logs in as the default account with X key events
# and counts the program's processor time (every thread's, from /proc) over
# ten seconds at a time:
#  - logged in, the projectors connected;
#  - the path of a one-byte file typed into the upgrade field, its text
#    cursor blinking (the cost of a blinking cursor, for comparison);
#  - after Upgrade was clicked and the file refused;
#  - after an ordinary upgrade of both projectors has ended (each has been
#    told to reboot).
# Each count starts once what the step changed has settled (its toasts gone).
# Prints every run, the medians, and GOAL lines for scripts/bench.sh: at
# rest, under 1 % of a core (the blinking cursor is reported, not held to
# it; once Upgrade is clicked the field no longer has the keyboard).
#
# The fleet listens on 127.0.0.1 and 127.0.0.2, ports 3003 and 80: run it in
# a network namespace of its own,
#   unshare -n sh -c 'ip link set lo up && bench/resting-program/resting-program-bench.sh'
#
#   bench/resting-program/resting-program-bench.sh [build folder]    (RESTING_RUNS=3)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../support/program-bench.sh
source "$ROOT/bench/support/program-bench.sh"
SELF="$(realpath "${BASH_SOURCE[0]}")"
PROJECTORS=2
MEASURE_S=10
# Longer than a toast is shown.
SETTLE_S=6
GOAL_PERCENT=1
# Where the scene puts the upgrade file's field and the Upgrade button, in
# the program's window at the top left of the screen.
UPGRADE_FIELD="158 228"
UPGRADE_BUTTON="353 231"

# The program's processor time so far, user and system, in clock ticks.
cpu_ticks() {
    awk '{print $14 + $15}' "/proc/$PROGRAM_PID/stat"
}

# The percentage of one core the program took over MEASURE_S seconds.
busy_percent() {
    local before after
    before="$(cpu_ticks)"
    sleep "$MEASURE_S"
    after="$(cpu_ticks)"
    awk -v t="$((after - before))" -v hz="$(getconf CLK_TCK)" -v s="$MEASURE_S" 'BEGIN {printf "%.2f", 100 * t / hz / s}'
}

# One run, on the display and in the home that under-xvfb.sh made for it.
# Prints the four figures (% of a core) on one line.
one_run() {
    local build="$1"
    local folder="$XDG_DATA_HOME/Tavrenna Group/Belvane"
    local log="$folder/Logs/Command.log"
    work="$(mktemp -d)"
    write_projector_list "$folder" "$PROJECTORS" "$PROJECTORS"
    local upgrade refused="$work/refused.zip"
    upgrade="$(make_upgrade_file "$work" 256 "resting benchmark")"
    printf x >"$refused"

    mkfifo "$work/fleet-in"
    "$build/bench/resting-program/RestingFleetPeer" <"$work/fleet-in" >"$work/fleet-out" &
    FLEET_PID=$!
    exec 3>"$work/fleet-in"
    PROGRAM_PID=
    trap 'exec 3>&- || true
          for p in $PROGRAM_PID $FLEET_PID; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
          rm -rf "$work"' EXIT
    wait_for "$work/fleet-out" ready 60 || { echo "the fleet did not start" >&2; return 1; }

    start_program "$build"
    wait_for "$log" "Belvane Launched" 60
    type_default_login
    xdotool key Return
    wait_for "$log" "$LIST_MARK $PROJECTORS rows" 60 || { echo "no list of $PROJECTORS rows" >&2; return 1; }
    wait_for "$work/fleet-out" connected 60 || { echo "the program did not connect to the fleet" >&2; return 1; }
    sleep "$SETTLE_S"
    local idle typed refusedCheck upgraded
    idle="$(busy_percent)"

    click "$UPGRADE_FIELD"
    xdotool type --delay 1 "$refused"
    sleep 1
    typed="$(busy_percent)"

    click "$UPGRADE_BUTTON"
    wait_for "$log" "refused.zip" 30 || { echo "the file was not checked" >&2; return 1; }
    sleep "$SETTLE_S"
    refusedCheck="$(busy_percent)"

    click "$UPGRADE_FIELD"
    xdotool key ctrl+a
    xdotool type --delay 1 "$upgrade"
    click "$UPGRADE_BUTTON"
    wait_for "$work/fleet-out" upgraded 120 || { echo "the upgrades did not end" >&2; return 1; }
    sleep "$SETTLE_S"
    upgraded="$(busy_percent)"

    kill -0 "$PROGRAM_PID" 2>/dev/null || { echo "the program ended during the run" >&2; return 1; }
    echo "$idle $typed $refusedCheck $upgraded"
}

if [ "${1:-}" = "--one-run" ]; then
    one_run "$2"
    exit
fi

build="$(realpath "${1:-${BUILD_DIR:-$ROOT/build}}")"
require_built "$build" main/BelvaneMain bench/resting-program/RestingFleetPeer
require_tools Xvfb xdotool zip
runs="${RESTING_RUNS:-3}"

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
printf 'run\tlogged in (%% of a core)\tpath typed, cursor blinking\tafter a refused file check\tafter an upgrade ended\n'
table_of_runs "$results" "$runs" "$build"

median() { column_median "$results" "$1"; }
echo "median of $runs: logged in $(median 1) %, cursor blinking $(median 2) %," \
     "after a refused file check $(median 3) %, after an upgrade ended $(median 4) % (load average $(cut -d' ' -f1-3 /proc/loadavg))"
#   goal WHAT COLUMN
goal() {
    local figure verdict
    figure="$(median "$2")"
    verdict="$(awk -v f="$figure" -v g="$GOAL_PERCENT" 'BEGIN {print (f < g) ? "meets" : "misses"}')"
    printf 'GOAL\tresting-program\tthe program at rest, 2 projectors connected, %s: processor time (median of %s, %s s each)\t%s %% of a core\t< %s %%\t%s\n' \
        "$1" "$runs" "$MEASURE_S" "$figure" "$GOAL_PERCENT" "$verdict"
}
goal "logged in" 1
goal "after an upgrade file's check (file refused)" 3
goal "after an ordinary upgrade has ended" 4
printf 'GOAL\tresting-program\tbaseline: the same with an upgrade path typed, its text cursor blinking\t%s %% of a core\t-\tinfo\n' "$(median 2)"
