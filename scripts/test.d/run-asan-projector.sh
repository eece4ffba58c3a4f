#!/usr/bin/env bash
# The projector tests (command wrapper, heartbeat, serial link) once more
# under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of their
# own: the wrapper's shared state is used from many threads, and its stress
# test destroys a wrapper while callbacks are still under way. The tests bind
# fixed loopback ports: like the whole test script, run inside a network
# namespace of its own. The heartbeat cycle tests (label slow) are left to the
# plain run.
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"

# No leak check: the device framework's detached command threads may still be
# ending when a test process exits, and the leak check's stop of every thread
# can then hang.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1}"
asan_build_and_test "${ASAN_PROJECTOR_BUILD_DIR:-$ROOT/build-asan-projector}" \
    "platform/qslog;platform/device;platform/system;protocol;transport;discovery;dravo;app;tests" projector \
    ProjectorTests projector -LE slow
