#!/usr/bin/env bash
# The device framework's tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a small build of their own: only the logging
# layer, the framework and its tests.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ASAN_BUILD_DIR="${ASAN_BUILD_DIR:-$ROOT/build-asan}"
JOBS="$(nproc)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

cmake -S "$ROOT" -B "$ASAN_BUILD_DIR" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DBELVANE_ONLY="platform/qslog;platform/device;tests" \
    -DBELVANE_TEST_ONLY=device \
    -DBELVANE_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$ASAN_BUILD_DIR" -j "$JOBS" --target DeviceTests
# Only the tests of the device folder: nothing else is built here.
cd "$ASAN_BUILD_DIR/tests/device"
ctest --output-on-failure -j "$JOBS"
