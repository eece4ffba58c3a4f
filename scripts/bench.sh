#!/usr/bin/env bash
# Builds the benchmarks that hold figures to goals and runs them, then prints
# their goal table: each figure, its bound and "meets", "misses" or "info".
# Not part of the tests or of CI: the figures depend on the machine and its
# load, so run it on an otherwise idle machine. The load average is printed
# with the table.
#
#   BENCH_CPUS=4-7 scripts/bench.sh        pins every process (the benchmarks
#                                          and their peers) to those CPUs
#   BENCH_FILTER=Storm scripts/bench.sh    runs only the matching benchmarks
#
# The benchmarks bind fixed loopback addresses and ports: after the build, the
# script runs them sealed off from every network, in a network namespace of
# their own with only the loopback interface up (each binary gets a fresh home).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

benches=(CommandBenchmark ConnectionBenchmark ProtocolBenchmark DeviceListBenchmark ControllerBenchmark UpgradingFleetBenchmark
         ReconnectBenchmark NoAnswerBenchmark HostileFleetBenchmark NotificationBenchmark WindowBenchmark)

if [ -z "${BELVANE_BENCH_BUILT:-}" ]; then
    install_packages
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD_DIR" -j "$JOBS" --target BenchResponder "${benches[@]}" BelvaneMain \
        HostileFleetPeer GuiStallMeter SerialConsolePeer FleetMemoryDriver FleetUnderFirePeer ClosingFleetPeer WindowCloser \
        RestingFleetPeer FleetReturnPeer
    export BELVANE_BENCH_BUILT=1
    run_sealed "benchmarks" "$(realpath "${BASH_SOURCE[0]}")" "$@"
    exit
fi

pin=()
[ -z "${BENCH_CPUS:-}" ] || pin=(taskset -c "$BENCH_CPUS")
filter=()
[ -z "${BENCH_FILTER:-}" ] || filter=(--benchmark_filter="$BENCH_FILTER")

goals="$(mktemp)"
trap 'rm -f "$goals"' EXIT
# A benchmark that fails is named under the table; the others still run and
# the table still shows what they measured.
failed=()
measure() {
    local name="$1"
    shift
    echo "== $name"
    "${pin[@]}" "$@" | tee >(grep '^GOAL' >>"$goals") | { grep -v '^GOAL' || true; } || failed+=("$name")
}
for bench in "${benches[@]}"; do
    binary="$(find "$BUILD_DIR/bench" -type f -name "$bench" -perm -u+x | head -n 1)"
    measure "$bench" "$ROOT/tests/support/fresh-home.sh" "$binary" "${filter[@]}"
done

# The real program's start-up under Xvfb (an X server and a home per run).
if [ -z "${BENCH_FILTER:-}" ] || grep -qE "$BENCH_FILTER" <<<"Startup"; then
    measure Startup "$ROOT/bench/startup/startup-bench.sh" "$BUILD_DIR/main/BelvaneMain"
fi

# The real program's GUI thread while a hostile fleet connects (an X server
# and a home per run).
if [ -z "${BENCH_FILTER:-}" ] || grep -qE "$BENCH_FILTER" <<<"HostileProgram"; then
    measure HostileProgram "$ROOT/bench/hostile-program/hostile-program-bench.sh" "$BUILD_DIR"
fi

# The real program's serial console against a projector that answers at
# length (an X server and a home per run).
if [ -z "${BENCH_FILTER:-}" ] || grep -qE "$BENCH_FILTER" <<<"SerialConsole"; then
    measure SerialConsole "$ROOT/bench/serial-console/serial-console-bench.sh" "$BUILD_DIR"
fi

# The program's memory over ten minutes of a fleet under fire (an X server
# and a home of its own).
if [ -z "${BENCH_FILTER:-}" ] || grep -qE "$BENCH_FILTER" <<<"FleetMemory"; then
    measure FleetMemory "$ROOT/bench/fleet-memory/fleet-memory-bench.sh" "$BUILD_DIR"
fi

# The real program's GUI thread while its whole fleet drops out and comes
# back (an X server and a home per run).
if [ -z "${BENCH_FILTER:-}" ] || grep -qE "$BENCH_FILTER" <<<"FleetReturn"; then
    measure FleetReturn "$ROOT/bench/fleet-return/fleet-return-bench.sh" "$BUILD_DIR"
fi

# The real program's close in the heaviest mix of background work, and with
# a fleet that never answers (an X server and a home per run).
if [ -z "${BENCH_FILTER:-}" ] || grep -qE "$BENCH_FILTER" <<<"ClosingProgram"; then
    measure ClosingProgram "$ROOT/bench/closing/closing-program-bench.sh" "$BUILD_DIR"
fi

# The real program's processor time at rest: logged in, after an upgrade
# file's check and after an upgrade (an X server and a home per run).
if [ -z "${BENCH_FILTER:-}" ] || grep -qE "$BENCH_FILTER" <<<"RestingProgram"; then
    measure RestingProgram "$ROOT/bench/resting-program/resting-program-bench.sh" "$BUILD_DIR"
fi

echo
echo "== Goals ($(nproc) CPUs${BENCH_CPUS:+, pinned to $BENCH_CPUS}; load average $(cut -d' ' -f1-3 /proc/loadavg))"
{
    printf 'goal\twhat\tfigure\tgoal\tresult\n'
    cut -f2- "$goals"
} | column -t -s $'\t'
if [ "${#failed[@]}" -gt 0 ]; then
    echo
    echo "== These benchmarks failed; their figures are missing from the table: ${failed[*]}"
    exit 1
fi
