#!/usr/bin/env bash
# Fuzzes, with libFuzzer under AddressSanitizer and each in one thread: the
# incoming side of a device connection (framing, parsing, pending requests,
# watches), the JSON read rules, the typed marshalling of every registered type
# and every notification conversion. Each target runs for a bounded time in a
# clang build of its own that holds only what the targets need, and prints how
# many inputs a second it ran.
#
# A crash, a leak, a hang or a broken invariant fails the stage. The input that
# caused it is written to fuzz/regressions/<target>/ (commit it with the fix);
# every input kept there is run first, on every run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
FUZZ_BUILD_DIR="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
JOBS="$(nproc)"
# Seconds per target; together they keep the stage near its former 100 s.
STREAM_SECONDS="${FUZZ_STREAM_SECONDS:-40}"
OTHER_SECONDS="${FUZZ_OTHER_SECONDS:-20}"

TARGETS=(IncomingStreamFuzzer JsonReadFuzzer MarshalFuzzer NotificationConversionFuzzer)

if ! command -v clang++ >/dev/null 2>&1; then
    echo "run-fuzz: clang++ not found" >&2
    exit 1
fi

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_BUILD_DIR" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DBELVANE_BUILD_FUZZ=ON \
    -DBELVANE_BUILD_TESTS=OFF \
    -DBELVANE_BUILD_BENCH=OFF \
    -DBELVANE_ONLY="platform/qslog;platform/device;protocol;transport;discovery;dravo;fuzz" \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address" >/dev/null
build_start=$SECONDS
cmake --build "$FUZZ_BUILD_DIR" -j "$JOBS" --target "${TARGETS[@]}"
echo "== time: the fuzz build took $((SECONDS - build_start)) s"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
work="$(mktemp -d "${TMPDIR:-/tmp}/belvane-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT

status=0
for target in "${TARGETS[@]}"; do
    binary="$FUZZ_BUILD_DIR/fuzz/$target"
    regressions="$ROOT/fuzz/regressions/$target"
    mkdir -p "$regressions"
    seconds="$OTHER_SECONDS"
    [ "$target" != IncomingStreamFuzzer ] || seconds="$STREAM_SECONDS"
    log="$work/$target.log"

    # The inputs that failed before, each once.
    mapfile -t kept < <(find "$regressions" -maxdepth 1 -type f ! -name README | sort)
    if [ "${#kept[@]}" -gt 0 ] && ! "$binary" -runs=1 "${kept[@]}" >"$log" 2>&1; then
        cat "$log"
        echo "== $target: a kept regression input fails again"
        status=1
        continue
    fi

    corpus="$work/$target"
    mkdir -p "$corpus"
    cp "$ROOT/fuzz/seeds/$target/"* "$corpus/"
    start=$(date +%s.%N)
    if "$binary" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$regressions/" "$corpus" "$regressions" >"$log" 2>&1; then
        end=$(date +%s.%N)
        units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        awk -v t="$target" -v n="${units:-0}" -v a="$start" -v b="$end" \
            'BEGIN { printf "== %s: %d inputs in %.1f s = %.0f inputs/s\n", t, n, b - a, n / (b - a) }'
    else
        cat "$log"
        echo "== $target failed; the failing input is kept in fuzz/regressions/$target/"
        status=1
    fi
done
exit "$status"
