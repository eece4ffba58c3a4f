#!/usr/bin/env bash
# The device framework's tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a small build of their own: only the logging
# layer, the framework and its tests.
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"

# Only the tests of the device folder: nothing else is built here.
asan_build_and_test "${ASAN_BUILD_DIR:-$ROOT/build-asan}" "platform/qslog;platform/device;tests" device DeviceTests device
