#!/usr/bin/env bash
# The projector tests (command wrapper, heartbeat, serial link) once more
# under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of their
# own: the wrapper's shared state is used from many threads, and its stress
# test destroys a wrapper while callbacks are still under way. The tests bind
# fixed loopback ports: run inside a network namespace of its own, like the
# whole test script. The heartbeat cycle tests (label slow) are left to the
# plain run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ASAN_BUILD_DIR="${ASAN_PROJECTOR_BUILD_DIR:-$ROOT/build-asan-projector}"
JOBS="$(nproc)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

cmake -S "$ROOT" -B "$ASAN_BUILD_DIR" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DBELVANE_ONLY="platform/qslog;platform/device;platform/system;protocol;transport;discovery;dravo;app;tests" \
    -DBELVANE_TEST_ONLY=projector \
    -DBELVANE_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$ASAN_BUILD_DIR" -j "$JOBS" --target ProjectorTests
cd "$ASAN_BUILD_DIR/tests/projector"
ctest --output-on-failure -j "$JOBS" -LE slow
