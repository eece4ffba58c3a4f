#!/usr/bin/env bash
# Start-up time of the real program: from starting BelvaneMain to the first
# frame that shows the logged-in projector list with its 256 demonstration
# projectors. Each run gets an X server and a home of its own (an empty
# list), logs in as the default account and launches the demonstration
# projectors with X key events, as a user (and the program's tests) would,
# and reads the mark the program logs once a frame with the rows has been
# drawn. Prints every run, the medians, and GOAL lines for scripts/bench.sh.
#
#   bench/startup/startup-bench.sh [path/to/BelvaneMain]    (STARTUP_RUNS=5)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../support/program-bench.sh
source "$ROOT/bench/support/program-bench.sh"
SELF="$(realpath "${BASH_SOURCE[0]}")"

# Milliseconds since the epoch of a log line's time stamp (local time, as the
# log writes it).
log_time_ms() {
    local stamp
    stamp="$(grep -m1 -F "$2" "$1" | awk '{print $2}')"
    [ -n "$stamp" ] || return 1
    date -d "$stamp" +%s%3N
}

# One run, on the display and in the home that under-xvfb.sh made for it.
# Prints: start-to-window login-to-list demo-to-rows start-to-rows (ms).
one_run() {
    local main="$1"
    local log="$XDG_DATA_HOME/Tavrenna Group/Belvane/Logs/Command.log"
    local start window typed demo
    start="$(date +%s%3N)"
    "$main" >/dev/null 2>&1 &
    PROGRAM_PID=$!
    # The figures are taken by then; the home goes with the run.
    trap 'kill "$PROGRAM_PID" 2>/dev/null || true; wait "$PROGRAM_PID" 2>/dev/null || true' EXIT

    # A window found while the scene is still being made may be gone by the
    # time it is focused (an X BadWindow error): look again.
    local tries=0
    until window="$(xdotool search --sync --onlyvisible --name "$MAIN_TITLE" | head -n 1)" \
        && xdotool windowfocus --sync "$window" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -lt 10 ] || { echo "the main window could not be focused" >&2; return 1; }
        sleep 0.2
    done
    wait_for "$log" "Belvane Launched" 60
    type_default_login
    typed="$(date +%s%3N)"
    xdotool key Return
    wait_for "$log" "$LIST_MARK 0 rows" 60 || { echo "no list after the login" >&2; return 1; }
    demo="$(date +%s%3N)"
    # The list's "Demonstration mode" button, through its mnemonic.
    xdotool key alt+d
    wait_for "$log" "$LIST_MARK 256 rows" 60 || { echo "no 256 rows" >&2; return 1; }

    local launched empty full
    launched="$(log_time_ms "$log" "Belvane Launched")"
    empty="$(log_time_ms "$log" "$LIST_MARK 0 rows")"
    full="$(log_time_ms "$log" "$LIST_MARK 256 rows")"
    echo "$((launched - start)) $((empty - typed)) $((full - demo)) $((full - start))"
}

if [ "${1:-}" = "--one-run" ]; then
    one_run "$2"
    exit
fi

main="$(realpath "${1:-${BUILD_DIR:-$ROOT/build}/main/BelvaneMain}")"
[ -x "$main" ] || { echo "BelvaneMain not found at $main (build it first)" >&2; exit 1; }
require_tools Xvfb xdotool
runs="${STARTUP_RUNS:-5}"

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
printf 'run\tstart to window (ms)\tlogin to list (ms)\tdemo to 256 rows (ms)\tstart to 256 rows (ms)\n'
table_of_runs "$results" "$runs" "$main"

median() { column_median "$results" "$1"; }
total="$(median 4)"
echo "median of $runs: start to window $(median 1) ms, login to list $(median 2) ms," \
     "demo to 256 rows $(median 3) ms, start to 256 rows $total ms (load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf 'GOAL\tstartup\tstart to first frame of the logged-in list, 256 demonstration projectors (median of %s, includes typing the login)\t%s ms\t-\tinfo\n' "$runs" "$total"
printf 'GOAL\tstartup\tstart to window shown\t%s ms\t-\tinfo\n' "$(median 1)"
printf 'GOAL\tstartup\tlogin to first frame of the list\t%s ms\t-\tinfo\n' "$(median 2)"
printf 'GOAL\tstartup\tdemonstration launch to first frame with 256 rows\t%s ms\t-\tinfo\n' "$(median 3)"
