#!/usr/bin/env bash
# Fuzzes the incoming side of a device connection (framing, parsing, pending
# requests, watches) with libFuzzer under AddressSanitizer, for a bounded
# number of runs, in a clang build of its own that holds only what the fuzzer
# needs. A crash, a leak or a broken invariant fails the stage.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
FUZZ_BUILD_DIR="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
FUZZ_RUNS="${FUZZ_RUNS:-200000}"
JOBS="$(nproc)"

if ! command -v clang++ >/dev/null 2>&1; then
    echo "run-fuzz: clang++ not found" >&2
    exit 1
fi

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_BUILD_DIR" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBELVANE_BUILD_FUZZ=ON \
    -DBELVANE_BUILD_TESTS=OFF \
    -DBELVANE_BUILD_BENCH=OFF \
    -DBELVANE_ONLY="platform/qslog;platform/device;protocol;transport;discovery;dravo;fuzz" \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address" >/dev/null
cmake --build "$FUZZ_BUILD_DIR" -j "$JOBS" --target IncomingStreamFuzzer

# A few seeds: byte 0 picks the framer's bound, byte 1 the chunk size.
corpus="$(mktemp -d "${TMPDIR:-/tmp}/belvane-fuzz.XXXXXX")"
trap 'rm -rf "$corpus"' EXIT
printf '\x02\x03{"jsonrpc":"2.0","id":1,"result":5}\n\0' >"$corpus/response"
printf '\x10\x01{"method":"control:notify","params":{"code":"PWR","value":11}}\0{"method":"control:notify","params":{"code":"SHU","value":true}}\0' >"$corpus/notifications"
printf '\x00\x07{"id":2,"error":"x"}\0\0{"id":"3"}\0{"params":[1]}\0{"method":"control:notify","params":{"code":"PWR","value":"a"}}\0partial' >"$corpus/mixed"
printf '\x01\xff%0300d\0{"id":4,"result":[1,2,3]}\0' 0 >"$corpus/oversized"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
# The fuzzer's progress lines go to a log; only its summary is shown, unless it fails.
log="$corpus.log"
trap 'rm -rf "$corpus" "$log"' EXIT
if "$FUZZ_BUILD_DIR/fuzz/IncomingStreamFuzzer" -runs="$FUZZ_RUNS" -max_total_time="${FUZZ_MAX_SECONDS:-100}" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    grep -E '^(Done|stat::)' "$log" || tail -n 5 "$log"
else
    status=$?
    cat "$log"
    exit "$status"
fi
