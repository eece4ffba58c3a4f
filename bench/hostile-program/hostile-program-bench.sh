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
# and at the end. Projectors that send deep JSON within the protocol's
# bounds: 3 refuse every request, their watches' registrations too, with
# 256 KB of arrays 990 deep as the error's data (Set Time pressed once
# settled); 2 send a power notification of 4 MB of arrays 990 deep three
# times, 5 s apart, once settled. Then 32 projectors refuse every request
# but the watches' with a message of 1, 2, 4, 8 and 15 MiB, Set Time pressed
# once (and the same fleet refusing with the message alone, the baseline of
# the processor time); the 15 MiB fleet has it pressed three times, 15 s apart, and its
# memory is taken at its peak (sampled every 0.1 s) and 30 s after the last
# refusal. Projectors that pad: 32 send, once settled, a power
# notification followed by 64 KiB to 16 MiB of empty comments on one line in
# one frame (and the notification alone, the baseline of the processor
# time); 2 pad with 1 MiB and the window is asked to close 3 s after (as a
# window manager's close button does), the run taking the time until the
# process has ended; 2 pad with 1 MiB, both rows are removed 3 s after
# (Remove selected, then OK), and the window is closed 3 s after that. The
# program's processor time is taken from just before the settled
# measurement's start until it has been quiet for a second (until the close
# for the fleets that close).
#
# Prints every run, the medians, and GOAL lines for scripts/bench.sh: at
# login and settled, the hostile fleet's stall at most 100 ms longer than the
# ordinary fleet's, and the long refusals' at most 100 ms longer than the
# short ones'; the memory growth of both refusing fleets is reported. The
# processor time per MB of a refusal (beyond that of the same fleet refusing
# with the message alone, per projector and press) at most 50 ms for every
# size; the 15 MiB fleet's
# stall at most 500 ms and at most 100 ms longer than the ordinary fleet's,
# its memory's peak within 1024 MB of where it was before the login and
# within 128 MB 30 s after; the deep refusals' growth within 128 MB and the
# deep notifications' within 256 MB. The processor time of a read of comment
# padding (beyond that of the notification alone, per projector) and per MB
# of padding for every size; the 16 MiB read within a second and its time
# per MB at most twice the 1 MiB read's; the close 3 s after 1 MiB of
# padding within 5 s, and the removal's stall at most 500 ms.
#
# The fleet listens on 127.0.0.1-127.0.0.32, port 3003: run it in a network
# namespace of its own,
#   unshare -n sh -c 'ip link set lo up && bench/hostile-program/hostile-program-bench.sh'
#
#   bench/hostile-program/hostile-program-bench.sh [build folder]    (HOSTILE_RUNS=3)
#
# HOSTILE_KINDS="ordinary refusals-15x3 ..." runs only those fleets.
#
# With HOSTILE_LARGE_BLOCKS_MAPPED=1 the program's allocator maps every block
# of 128 KiB or more on its own (a fixed mapping threshold, set through
# glibc's tunables), to set the processor time and memory against those of
# the program as it is.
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
# Where the scene puts Set Time, Remove selected and the OK of the removal's
# question, in the program's window at the top left of the screen (the
# window has a fixed size).
SET_TIME_BUTTON="737 179"
REMOVE_BUTTON="488 127"
REMOVE_OK_BUTTON="1085 525"
PADDING_PROJECTORS=2
PADDING_KIB=1024
# A close that has not ended by then is a hang: the run ends it.
HANG_S=120
LARGE_BLOCKS_MAPPED="${HOSTILE_LARGE_BLOCKS_MAPPED:-}"

# The processor time the process has had, user and system, in ms.
cpu_ms() {
    awk -v hz="$(getconf CLK_TCK)" '{print int(($14 + $15) * 1000 / hz)}' "/proc/$1/stat"
}

# Waits until the process has had no more than 50 ms of processor time in a
# second (at most 300 s).
wait_until_quiet() {
    local last now _
    last="$(cpu_ms "$1")"
    for _ in $(seq 1 300); do
        sleep 1
        now="$(cpu_ms "$1")"
        [ $((now - last)) -le 50 ] && return 0
        last="$now"
    done
}

# One run of one fleet ("ordinary", "hostile", "short-refusals",
# "long-refusals", "deep-refusals", "deep-notifications", "refusals-MB" and
# "refusals-MBxCLICKS", "padding-KIB", "padding-close" or
# "padding-removal"), on the display and in the home that under-xvfb.sh
# made for it. Prints on one line the longest stall in ms at login and once
# settled, the growth of the program's resident memory in MB, its processor
# time in ms once settled, its memory's peak growth in MB, (for a fleet
# pressed more than once, 0 otherwise) its growth 30 s after the last
# refusal, and (for a fleet that closes, 0 otherwise) the close in ms.
one_run() {
    local kind="$1" build="$2"
    local folder="$XDG_DATA_HOME/Tavrenna Group/Belvane"
    local log="$folder/Logs/Command.log"
    local count="$PROJECTORS" setsTime= clicks=1 peer=("$kind") closes= removes=
    case "$kind" in
    short-refusals | long-refusals) count="$SETTING_PROJECTORS"; setsTime=1 ;;
    deep-refusals) count=3; setsTime=1 ;;
    deep-notifications) count=2 ;;
    refusals-*)
        local size="${kind#refusals-}"
        size="${size%x*}"
        [[ "$kind" == *x* ]] && clicks="${kind##*x}"
        peer=(refusals "$size" "$clicks")
        setsTime=1
        ;;
    padding-close | padding-removal)
        count="$PADDING_PROJECTORS"
        peer=(padding "$PADDING_KIB" "$count")
        closes=1
        [ "$kind" = padding-removal ] && removes=1
        ;;
    padding-*) peer=(padding "${kind#padding-}" "$count") ;;
    esac
    work="$(mktemp -d)"
    write_projector_list "$folder" "$count" "$count"

    mkfifo "$work/fleet-in" "$work/login-meter-in" "$work/meter-in"
    "$build/bench/hostile-program/HostileFleetPeer" "${peer[@]}" <"$work/fleet-in" >"$work/fleet-out" &
    FLEET_PID=$!
    exec 3>"$work/fleet-in"
    PROGRAM_PID=
    METER_PID=
    # The figures are taken by then; the home goes with the run.
    trap 'exec 3>&- 4>&- || true
          for p in $METER_PID $PROGRAM_PID $FLEET_PID; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
          rm -rf "$work"' EXIT
    wait_for "$work/fleet-out" ready 30 || { echo "the fleet did not start" >&2; return 1; }

    if [ -n "$LARGE_BLOCKS_MAPPED" ]; then
        GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072 start_program "$build"
    else
        start_program "$build"
    fi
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

    # Settled: the names once more, three times; or Set Time; or the deep
    # notifications.
    "$build/bench/hostile-program/GuiStallMeter" "$WINDOW" <"$work/meter-in" >"$work/meter-out" 2>"$work/stalls" 3>&- &
    METER_PID=$!
    exec 4>"$work/meter-in"
    local cpu_before peak_pid
    cpu_before="$(cpu_ms "$PROGRAM_PID")"
    echo "$before" >"$work/peak"
    ( while kill -0 "$PROGRAM_PID" 2>/dev/null; do
          r="$(resident_kib "$PROGRAM_PID" 2>/dev/null)" || break
          [ "${r:-0}" -gt "$(cat "$work/peak")" ] && echo "$r" >"$work/peak.new" && mv "$work/peak.new" "$work/peak"
          sleep 0.1
      done ) 3>&- 4>&- &
    peak_pid=$!
    sleep 0.5
    echo go >&3
    if [ -n "$setsTime" ]; then
        local press
        for press in $(seq 1 "$clicks"); do
            [ "$press" -gt 1 ] && sleep 15
            click "$SET_TIME_BUTTON"
            wait_for "$work/fleet-out" "sent $press" 300 || { echo "the fleet did not take the time" >&2; return 1; }
        done
    fi
    wait_for "$work/fleet-out" sent 300 || { echo "the fleet did not send its names or take the time" >&2; return 1; }
    sleep 3
    if [ -n "$removes" ]; then
        click "$REMOVE_BUTTON"
        sleep 0.5
        click "$REMOVE_OK_BUTTON"
        sleep 3
    fi
    exec 4>&-
    wait "$METER_PID"
    METER_PID=
    [ -n "$closes" ] || wait_until_quiet "$PROGRAM_PID"
    local cpu=$(( $(cpu_ms "$PROGRAM_PID") - cpu_before )) after=0 closed=0
    if [ "$clicks" -gt 1 ]; then
        sleep 30
        after=$(( ($(resident_kib "$PROGRAM_PID") - before) / 1024 ))
    fi
    kill "$peak_pid" 2>/dev/null || true
    wait "$peak_pid" 2>/dev/null || true
    local peak=$(( ($(cat "$work/peak") - before) / 1024 ))
    if [ -n "$profiler" ]; then
        kill -INT "$profiler"
        wait "$profiler" || true
        cp "$work/login-stalls" "$HOSTILE_PROFILE/$name.login-stalls"
        cp "$work/stalls" "$HOSTILE_PROFILE/$name.stalls"
        cp "$log" "$HOSTILE_PROFILE/$name.log"
    fi
    kill -0 "$PROGRAM_PID" 2>/dev/null || { echo "the program ended during the run" >&2; return 1; }
    local grown=$(( ($(resident_kib "$PROGRAM_PID") - before) / 1024 ))
    if [ -n "$closes" ]; then
        local start
        start="$(date +%s%N)"
        "$build/bench/closing/WindowCloser" "$WINDOW"
        # A hang is ended, and counts as long as it was let run.
        wait_for_program_end "$HANG_S"
        closed=$(( ($(date +%s%N) - start) / 1000000 ))
        case "$PROGRAM_STATUS" in
        0 | 137) ;;
        *) echo "the program ended with $PROGRAM_STATUS" >&2; return 1 ;;
        esac
    fi
    echo "$(awk '/^longest/ {print $2}' "$work/login-meter-out") $(awk '/^longest/ {print $2}' "$work/meter-out") $grown $cpu $peak $after $closed"
}

if [ "${1:-}" = "--one-run" ]; then
    one_run "$2" "$3"
    exit
fi

build="$(realpath "${1:-${BUILD_DIR:-$ROOT/build}}")"
require_built "$build" main/BelvaneMain bench/hostile-program/HostileFleetPeer bench/hostile-program/GuiStallMeter \
    bench/closing/WindowCloser
require_tools Xvfb xdotool
runs="${HOSTILE_RUNS:-3}"

kinds=(${HOSTILE_KINDS:-ordinary hostile short-refusals long-refusals deep-refusals deep-notifications refusals-0 refusals-1 refusals-2 refusals-4 refusals-8 refusals-15x3
        padding-0 padding-64 padding-256 padding-1024 padding-4096 padding-16384 padding-close padding-removal})
# Each fleet's figures take seven columns.
FIELDS=7
results="$(mktemp)"
trap 'rm -f "$results"' EXIT
printf 'run\tfor each fleet: longest stall (ms) at login, settled; memory grown (MB); processor time settled (ms); memory peak and 30 s after (MB); close (ms)\n'
printf 'run\t%s\n' "${kinds[*]}"
for run in $(seq 1 "$runs"); do
    line=
    for kind in "${kinds[@]}"; do
        line="$line$("$ROOT/tests/program/under-xvfb.sh" "$SELF" --one-run "$kind" "$build")	"
    done
    tr '\t' ' ' <<<"$line" >>"$results"
    printf '%s\t%s\n' "$run" "$line"
done

median() { column_median "$results" "$1"; }
PROGRAM="the program"
[ -z "$LARGE_BLOCKS_MAPPED" ] || PROGRAM="the program mapping every block of 128 KiB or more on its own"
# The column of a fleet's figure (1 stall at login, 2 settled, 3 memory
# grown, 4 processor time, 5 memory peak, 6 memory 30 s after, 7 close);
# empty when the fleet did not run.
column() {
    local i
    for i in "${!kinds[@]}"; do
        [ "${kinds[$i]}" = "$1" ] && { echo $((i * FIELDS + $2)); return; }
    done
}
ran() { [ -n "$(column "$1" 1)" ]; }
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
# One goal per measurement and pair of fleets: the fleet's and its
# baseline's figures.
#   goal WHAT BASELINE_WHAT FLEET FIELD BASELINE
goal() {
    local figure baseline bound verdict
    ran "$3" && ran "$5" || return 0
    figure="$(median "$(column "$3" "$4")")"
    baseline="$(median "$(column "$5" "$4")")"
    bound="$(awk -v o="$baseline" -v m="$MARGIN_MS" 'BEGIN {print o + m}')"
    verdict="$(awk -v h="$figure" -v b="$bound" 'BEGIN {print (h <= b) ? "meets" : "misses"}')"
    printf 'GOAL\thostile-program\t%s, %s: GUI thread longest stall (median of %s)\t%s ms\t<= %s ms\t%s\n' \
        "$PROGRAM" "$1" "$runs" "$figure" "$bound" "$verdict"
    printf 'GOAL\thostile-program\tbaseline: %s\t%s ms\t-\tinfo\n' "$2" "$baseline"
}
# A figure against a fixed bound.
#   bounded WHAT FLEET FIELD UNIT BOUND
bounded() {
    local figure verdict
    ran "$2" || return 0
    figure="$(median "$(column "$2" "$3")")"
    verdict="$(awk -v h="$figure" -v b="$5" 'BEGIN {print (h <= b) ? "meets" : "misses"}')"
    printf 'GOAL\thostile-program\t%s, %s (median of %s)\t%s %s\t<= %s %s\t%s\n' \
        "$PROGRAM" "$1" "$runs" "$figure" "$4" "$5" "$4" "$verdict"
}
goal "32 projectors sending 1 MB host names with their first answers, at login" \
    "the same fleet sending ordinary host names" hostile 1 ordinary
goal "32 projectors sending 1 MB host names x3 once settled" "the same fleet sending ordinary host names" \
    hostile 2 ordinary
goal "8 projectors refusing every request with 4 MB messages, at login" \
    "the same fleet refusing with a short message" long-refusals 1 short-refusals
goal "8 projectors refusing Set Time with 4 MB messages, once settled" \
    "the same fleet refusing with a short message" long-refusals 2 short-refusals
if ran long-refusals && ran short-refusals; then
    printf 'GOAL\thostile-program\t%s, 8 projectors refusing with 4 MB messages: resident memory grown from before the login to the end (median of %s)\t%s MB\t-\tinfo\n' \
        "$PROGRAM" "$runs" "$(median "$(column long-refusals 3)")"
    printf 'GOAL\thostile-program\tbaseline: the same fleet refusing with a short message\t%s MB\t-\tinfo\n' \
        "$(median "$(column short-refusals 3)")"
fi
# What a refusal costs per MB of its message: the processor time beyond
# that of the same fleet refusing with the message alone, per projector and
# press.
for kind in "${kinds[@]}"; do
    case "$kind" in refusals-0) continue ;; refusals-*) ;; *) continue ;; esac
    ran refusals-0 || break
    size="${kind#refusals-}"
    presses=1
    [[ "$size" == *x* ]] && presses="${size##*x}"
    size="${size%x*}"
    per_mb="$(awk -v c="$(median "$(column "$kind" 4)")" -v s="$(median "$(column refusals-0 4)")" \
        -v n="$PROJECTORS" -v p="$presses" -v mb="$size" \
        'BEGIN {v = (c / p - s) / (n * mb); printf "%.1f", (v < 0 ? 0 : v)}')"
    printf 'GOAL\thostile-program\t%s, 32 projectors refusing Set Time with %s MiB: processor time per MB of a refusal (median of %s)\t%s ms\t<= 50 ms\t%s\n' \
        "$PROGRAM" "$size" "$runs" "$per_mb" "$(awk -v v="$per_mb" 'BEGIN {print (v <= 50) ? "meets" : "misses"}')"
done
goal "32 projectors refusing Set Time x3 with 15 MiB messages, once settled" \
    "the same number sending ordinary host names" refusals-15x3 2 ordinary
bounded "32 projectors refusing Set Time x3 with 15 MiB messages: GUI thread longest stall" refusals-15x3 2 ms 500
bounded "32 projectors refusing Set Time x3 with 15 MiB messages: resident memory's peak over before the login" \
    refusals-15x3 5 MB 1024
bounded "32 projectors refusing Set Time x3 with 15 MiB messages: resident memory 30 s after the last refusal over before the login" \
    refusals-15x3 6 MB 128
bounded "3 projectors refusing every request, watches too, with 256 KB of arrays 990 deep: resident memory grown" \
    deep-refusals 3 MB 128
bounded "3 projectors refusing every request, watches too, with 256 KB of arrays 990 deep: processor time once settled" \
    deep-refusals 4 ms 5000
goal "3 projectors refusing Set Time with 256 KB of arrays 990 deep, once settled" \
    "the same fleet refusing with a short message" deep-refusals 2 short-refusals
bounded "2 projectors sending 4 MB power notifications of arrays 990 deep x3, 5 s apart: resident memory grown" \
    deep-notifications 3 MB 256
goal "2 projectors sending 4 MB power notifications of arrays 990 deep x3, 5 s apart" \
    "32 projectors sending ordinary host names" deep-notifications 2 ordinary
# What a read of comment padding costs: the processor time beyond that of
# the same fleet sending the notification alone, per projector, and per MB
# of padding.
padding_read_ms() {
    awk -v c="$(median "$(column "padding-$1" 4)")" -v s="$(median "$(column padding-0 4)")" -v n="$PROJECTORS" \
        'BEGIN {v = (c - s) / n; printf "%.1f", (v < 0 ? 0 : v)}'
}
padding_per_mb() {
    awk -v r="$(padding_read_ms "$1")" -v kib="$1" 'BEGIN {printf "%.1f", r * 1024 / kib}'
}
if ran padding-0; then
    for kind in "${kinds[@]}"; do
        case "$kind" in padding-0 | padding-close | padding-removal) continue ;; padding-*) ;; *) continue ;; esac
        kib="${kind#padding-}"
        printf 'GOAL\thostile-program\t%s, 32 projectors each sending a power notification with %s KiB of empty comments on one line: processor time of one read (median of %s)\t%s ms\t-\tinfo\n' \
            "$PROGRAM" "$kib" "$runs" "$(padding_read_ms "$kib")"
        printf 'GOAL\thostile-program\tthe same, per MB of padding\t%s ms\t-\tinfo\n' "$(padding_per_mb "$kib")"
    done
    if ran padding-16384; then
        read_ms="$(padding_read_ms 16384)"
        printf 'GOAL\thostile-program\t%s, 16 MiB of empty comments on one line: processor time of one read (median of %s)\t%s ms\t<= 1000 ms\t%s\n' \
            "$PROGRAM" "$runs" "$read_ms" "$(awk -v v="$read_ms" 'BEGIN {print (v <= 1000) ? "meets" : "misses"}')"
        if ran padding-1024; then
            bound="$(awk -v b="$(padding_per_mb 1024)" 'BEGIN {printf "%.1f", 2 * b}')"
            per_mb="$(padding_per_mb 16384)"
            printf 'GOAL\thostile-program\t%s, 16 MiB of empty comments on one line: processor time per MB, at most twice that of 1 MiB (median of %s)\t%s ms\t<= %s ms\t%s\n' \
                "$PROGRAM" "$runs" "$per_mb" "$bound" "$(awk -v v="$per_mb" -v b="$bound" 'BEGIN {print (v <= b) ? "meets" : "misses"}')"
        fi
    fi
fi
bounded "2 projectors each sending a power notification with 1 MiB of empty comments on one line: the close 3 s after, until the process has ended" \
    padding-close 7 ms 5000
bounded "2 projectors each sending a power notification with 1 MiB of empty comments on one line: GUI thread longest stall, both rows removed 3 s after" \
    padding-removal 2 ms 500
bounded "2 projectors each sending a power notification with 1 MiB of empty comments on one line: the close 3 s after both rows were removed, until the process has ended" \
    padding-removal 7 ms 5000
