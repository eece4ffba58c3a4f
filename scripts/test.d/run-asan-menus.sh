#!/usr/bin/env bash
# The menu and profile command tests once more under AddressSanitizer (with
# its leak check) and UndefinedBehaviorSanitizer, in a build of their own: the
# libraries the device library needs, the device library and the service
# command tests. Shows that menu trees are freed by whoever holds them last.
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# Only the menu, menu item tree and profile tests of the service binary.
asan_build_and_test "${ASAN_MENUS_BUILD_DIR:-$ROOT/build-asan-menus}" \
    "platform/qslog;platform/device;protocol;transport;discovery;dravo;tests" services ServiceCommandTests services \
    -R '^(Menu|Profile)'
