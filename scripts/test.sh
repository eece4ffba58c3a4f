#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
configure_and_build

export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
export AVAHI_COMPAT_NOWARN=1
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

status=0
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$JOBS") || status=$?
exit "$status"
