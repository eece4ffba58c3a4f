#!/usr/bin/env bash
# The menu and profile command tests once more under AddressSanitizer (with
# its leak check) and UndefinedBehaviorSanitizer, in a build of their own: the
# libraries the device library needs, the device library and the service
# command tests. Shows that menu trees are freed by whoever holds them last.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ASAN_BUILD_DIR="${ASAN_MENUS_BUILD_DIR:-$ROOT/build-asan-menus}"
JOBS="$(nproc)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

cmake -S "$ROOT" -B "$ASAN_BUILD_DIR" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DBELVANE_ONLY="platform/qslog;platform/device;protocol;transport;discovery;dravo;tests" \
    -DBELVANE_TEST_ONLY=services \
    -DBELVANE_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$ASAN_BUILD_DIR" -j "$JOBS" --target ServiceCommandTests
# Only the menu, menu item tree and profile tests of the service binary.
cd "$ASAN_BUILD_DIR/tests/services"
ctest --output-on-failure -j "$JOBS" -R '^(Menu|Profile)'
