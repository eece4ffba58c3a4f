#!/usr/bin/env bash
# The real program's serial console against a projector that answers at
# length: one projector (SerialConsolePeer, a process of its own) stored and
# checked in the program's list, whose serial port answers every command
# with 1 MB without a NUL, or with 150 replies of 1 MB; the baseline answers
# with one short reply. The operator works as a user would, with X pointer
# and key events: logs in as the default account, opens the serial console,
# connects the selected projectors' links and sends a command three times,
# each once the last has reached the projector. GuiStallMeter pings the
# program's window over X from half a second before the first command until
# the console has taken every reply (the log's "SERIAL IN" lines have
# stopped coming for three seconds); then the window is asked to close, as a
# window manager's close button does, and the run takes the time until the
# process has ended. Each run gets an X server and a home of its own, and
# also takes the program's resident memory growth from before the first
# command to the end of the measurement. Prints every run, the medians and
# GOAL lines for scripts/bench.sh: the longest stall with either long answer
# (goal: at most 100 ms, the serial flood's goal), the memory growth (at most
# 256 MB) and the close (at most 10 s).
#
# The projector listens on 127.0.0.1, ports 3003 and 3002: run it in a
# network namespace of its own,
#   unshare -n sh -c 'ip link set lo up && bench/serial-console/serial-console-bench.sh'
#
#   bench/serial-console/serial-console-bench.sh [build folder]    (SERIAL_CONSOLE_RUNS=3)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../support/program-bench.sh
source "$ROOT/bench/support/program-bench.sh"
SELF="$(realpath "${BASH_SOURCE[0]}")"
COMMANDS=3
STALL_GOAL_MS=100
MEMORY_GOAL_MB=256
CLOSE_GOAL_MS=10000
# A console still taking replies by then ends the measurement; a close that
# has not ended by then is a hang: the run ends it.
SETTLE_LIMIT_S=180
HANG_S=60

# Where the scene puts what the run uses, in the program's window at the top
# left of the screen (the window has a fixed size).
SERIAL_TAB="531 72"
CONNECT_BUTTON="93 132"
COMMAND_FIELD="458 185"

# Waits until the log's "SERIAL IN" lines have stopped coming for three
# seconds, or SETTLE_LIMIT_S have passed.
wait_until_settled() {
    local log="$1" last=-1 now quiet=0 _
    for _ in $(seq 1 $((SETTLE_LIMIT_S * 4))); do
        now="$(grep -c "SERIAL IN" "$log" || true)"
        if [ "$now" = "$last" ]; then
            quiet=$((quiet + 1))
            [ "$quiet" -ge 12 ] && return 0
        else
            quiet=0
            last="$now"
        fi
        sleep 0.25
    done
    return 0
}

# One run of one answer ("ordinary", "long-line" or "long-replies"), on the
# display and in the home that under-xvfb.sh made for it. Prints the longest
# stall in ms, the memory grown in MB and the close in ms, on one line.
one_run() {
    local kind="$1" build="$2"
    local folder="$XDG_DATA_HOME/Tavrenna Group/Belvane"
    local log="$folder/Logs/Command.log"
    work="$(mktemp -d)"
    write_projector_list "$folder" 1 1

    mkfifo "$work/peer-in" "$work/meter-in"
    "$build/bench/serial-console/SerialConsolePeer" "$kind" <"$work/peer-in" >"$work/peer-out" &
    PEER_PID=$!
    exec 3>"$work/peer-in"
    PROGRAM_PID=
    METER_PID=
    trap 'exec 3>&- 4>&- || true
          for p in $METER_PID $PROGRAM_PID $PEER_PID; do kill -9 "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
          rm -rf "$work"' EXIT
    wait_for "$work/peer-out" ready 30 || { echo "the projector did not start" >&2; return 1; }

    start_program "$build"
    wait_for "$log" "Belvane Launched" 60
    type_default_login
    xdotool key Return
    wait_for "$log" "$LIST_MARK 1 rows" 60 || { echo "no list of 1 row" >&2; return 1; }
    click "$SERIAL_TAB"
    sleep 1
    click "$CONNECT_BUTTON"
    wait_for "$work/peer-out" connected 60 || { echo "the serial link did not connect" >&2; return 1; }
    click "$COMMAND_FIELD"
    xdotool type --delay 1 "pwr?"
    sleep 1

    local before
    before="$(resident_kib "$PROGRAM_PID")"
    "$build/bench/hostile-program/GuiStallMeter" "$WINDOW" <"$work/meter-in" >"$work/meter-out" \
        2>"$work/stalls" 3>&- &
    METER_PID=$!
    exec 4>"$work/meter-in"
    sleep 0.5
    local command
    for command in $(seq 1 "$COMMANDS"); do
        xdotool key Return
        wait_for "$work/peer-out" "command $command" "$SETTLE_LIMIT_S" \
            || { echo "command $command did not reach the projector" >&2; return 1; }
        sleep 1
    done
    wait_until_settled "$log"
    [ "$(grep -c "SERIAL IN" "$log" || true)" -ge "$COMMANDS" ] || { echo "the console showed no replies" >&2; return 1; }
    exec 4>&-
    wait "$METER_PID"
    METER_PID=
    kill -0 "$PROGRAM_PID" 2>/dev/null || { echo "the program ended during the run" >&2; return 1; }
    local grown=$(( ($(resident_kib "$PROGRAM_PID") - before) / 1024 ))

    local start end
    start="$(date +%s%N)"
    "$build/bench/closing/WindowCloser" "$WINDOW"
    # A hang is ended; its close counts as the time waited.
    wait_for_program_end "$HANG_S"
    end="$(date +%s%N)"
    echo "$(awk '/^longest/ {print $2}' "$work/meter-out") $grown $(((end - start) / 1000000))"
}

if [ "${1:-}" = "--one-run" ]; then
    one_run "$2" "$3"
    exit
fi

build="$(realpath "${1:-${BUILD_DIR:-$ROOT/build}}")"
require_built "$build" main/BelvaneMain bench/serial-console/SerialConsolePeer bench/hostile-program/GuiStallMeter \
    bench/closing/WindowCloser
require_tools Xvfb xdotool
runs="${SERIAL_CONSOLE_RUNS:-3}"

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
printf 'run\tlongest stall (ms), memory grown (MB), close (ms): short replies\t1 MB without NUL\t150 x 1 MB replies\n'
for run in $(seq 1 "$runs"); do
    line=
    for kind in ordinary long-line long-replies; do
        line="${line:+$line }$("$ROOT/tests/program/under-xvfb.sh" "$SELF" --one-run "$kind" "$build")"
    done
    echo "$line" >>"$results"
    printf '%s\t%s\n' "$run" "$line"
done

median() { column_median "$results" "$1"; }
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
verdict() { awk -v f="$1" -v b="$2" 'BEGIN {print (f <= b) ? "meets" : "misses"}'; }
# Columns: 1-3 short replies, 4-6 1 MB without NUL, 7-9 150 x 1 MB replies
# (stall, memory, close).
#   goal WHAT COLUMN BOUND UNIT
goal() {
    local figure
    figure="$(median "$2")"
    printf 'GOAL\tserial-console\tthe program, %s (median of %s)\t%s %s\t<= %s %s\t%s\n' \
        "$1" "$runs" "$figure" "$4" "$3" "$4" "$(verdict "$figure" "$3")"
}
goal "$COMMANDS commands answered with 1 MB without NUL: GUI thread longest stall" 4 "$STALL_GOAL_MS" ms
goal "$COMMANDS commands answered with 150 x 1 MB replies: GUI thread longest stall" 7 "$STALL_GOAL_MS" ms
printf 'GOAL\tserial-console\tbaseline: the same commands answered with one short reply\t%s ms\t-\tinfo\n' "$(median 1)"
goal "$COMMANDS commands answered with 1 MB without NUL: resident memory grown" 5 "$MEMORY_GOAL_MB" MB
goal "$COMMANDS commands answered with 150 x 1 MB replies: resident memory grown" 8 "$MEMORY_GOAL_MB" MB
goal "$COMMANDS commands answered with 1 MB without NUL: close, until the process ended" 6 "$CLOSE_GOAL_MS" ms
goal "$COMMANDS commands answered with 150 x 1 MB replies: close, until the process ended" 9 "$CLOSE_GOAL_MS" ms
