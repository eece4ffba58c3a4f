#!/usr/bin/env bash
# The program's memory over a long run against a fleet under fire: 256
# projectors (FleetUnderFirePeer: 64 flap, 32 send 1 MB names, 32 installers
# never finish, 16 never answer, 16 hang for a minute now and then), an
# operator action every 20 s (FleetMemoryDriver, the program as main() makes
# it, on an X server and in a home of its own). Prints the resident set and
# its parts once a minute, and a GOAL line for scripts/bench.sh: the growth
# from the settled minute to the end of the run, at most GROWTH_GOAL_MB. The
# run lasts FLEET_MINUTES (10 by default, as scripts/bench.sh runs it); in
# ten minutes the settled minute is the end of the third (every row
# connected, every kind of trouble seen at least once), in a longer run the
# end of the tenth (FLEET_MINUTES=60: the growth over the rest of the hour).
#
# The fleet listens on 127.0.0.1-127.0.1.0, port 3003: run it in a network
# namespace of its own,
#   unshare -n sh -c 'ip link set lo up && bench/fleet-memory/fleet-memory-bench.sh'
#
#   [FLEET_MINUTES=60] bench/fleet-memory/fleet-memory-bench.sh [build folder]
#
# With FLEET_HEAPTRACK=<file prefix>, the program runs under heaptrack and
# leaves its profile there.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SELF="$(realpath "${BASH_SOURCE[0]}")"
MINUTES="${FLEET_MINUTES:-10}"
SETTLED_MINUTE=3
[ "$MINUTES" -le 10 ] || SETTLED_MINUTE=10
GROWTH_GOAL_MB=16

if [ "${1:-}" = "--run" ]; then
    build="$2"
    work="$(mktemp -d)"
    mkfifo "$work/fleet-in"
    "$build/bench/fleet-memory/FleetUnderFirePeer" <"$work/fleet-in" >"$work/fleet-out" &
    fleet=$!
    exec 3>"$work/fleet-in"
    trap 'exec 3>&- || true; wait "$fleet" 2>/dev/null || true; rm -rf "$work"' EXIT
    for _ in $(seq 1 300); do
        grep -q ready "$work/fleet-out" 2>/dev/null && break
        sleep 0.1
    done
    grep -q ready "$work/fleet-out" || { echo "the fleet did not start" >&2; exit 1; }
    profiler=()
    [ -z "${FLEET_HEAPTRACK:-}" ] || profiler=(heaptrack -o "$FLEET_HEAPTRACK")
    "${profiler[@]}" "$build/bench/fleet-memory/FleetMemoryDriver" "$MINUTES" 3>&- 2>"$work/driver-err" \
        | grep --line-buffered '^minute' || { tail -n 20 "$work/driver-err" >&2; exit 1; }
    exit
fi

build="$(realpath "${1:-${BUILD_DIR:-$ROOT/build}}")"
for binary in bench/fleet-memory/FleetMemoryDriver bench/fleet-memory/FleetUnderFirePeer; do
    [ -x "$build/$binary" ] || { echo "$binary not found in $build (build it first)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is needed" >&2; exit 1; }

samples="$(mktemp)"
trap 'rm -f "$samples"' EXIT
"$ROOT/tests/program/under-xvfb.sh" "$SELF" --run "$build" | tee "$samples"
settled="$(awk -v m="$SETTLED_MINUTE" '$2 == m {print $4}' "$samples")"
last="$(tail -n 1 "$samples" | awk '{print $4}')"
[ -n "$settled" ] && [ -n "$last" ] || { echo "the run ended before minute $SETTLED_MINUTE" >&2; exit 1; }
growth="$(awk -v a="$settled" -v b="$last" 'BEGIN {printf "%.1f", (b - a) / 1024}')"
verdict="$(awk -v g="$growth" -v b="$GROWTH_GOAL_MB" 'BEGIN {print (g <= b) ? "meets" : "misses"}')"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'GOAL\tfleet-memory\tthe program, 256 projectors under fire, an operator action every 20 s: resident growth from minute %s to minute %s\t%s MB\t<= %s MB\t%s\n' \
    "$SETTLED_MINUTE" "$MINUTES" "$growth" "$GROWTH_GOAL_MB" "$verdict"
