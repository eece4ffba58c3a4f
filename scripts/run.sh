#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program; arguments go to it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
configure_and_build
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
exec "$BUILD_DIR/main/BelvaneMain" "$@"
