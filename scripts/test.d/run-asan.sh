#!/usr/bin/env bash
# Tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, in one
# build of their own that holds only what these tests need:
#  - the device framework's tests;
#  - the menu and profile command tests, with the leak check: menu trees are
#    freed by whoever holds them last;
#  - the projector tests (command wrapper, heartbeat, serial link): the
#    wrapper's shared state is used from many threads, and its stress test
#    destroys a wrapper while callbacks are still under way. They bind fixed
#    loopback ports: like the whole test script, run inside a network
#    namespace of its own. The heartbeat cycle tests (label slow) are left to
#    the plain run;
#  - the projector list tests: rows are removed while demonstration tasks,
#    pool tasks, real connections and the upload queue still use their
#    wrappers.
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
dir="${ASAN_BUILD_DIR:-$ROOT/build-asan}"
timed "the sanitizer build" asan_build "$dir" \
    "platform/qslog;platform/device;platform/system;platform/crash;protocol;transport;discovery;dravo;app;tests" \
    "device;menus;projector;devicelist" DeviceTests DeviceReleaseTests MenuProfileTests ProjectorTests DeviceListTests || exit 1

status=0
asan_test "$dir" device || status=1
asan_test "$dir" menus || status=1
# No leak check for the projector tests: the device framework's detached
# command threads may still be ending when a test process exits, and the leak
# check's stop of every thread can then hang.
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1}" \
    asan_test "$dir" projector -LE slow || status=1
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1}" \
    asan_test "$dir" devicelist -LE slow || status=1
exit "$status"
