#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test.
#
# scripts/test.d/pre-*.sh are sourced before the tests run (start the services
# tests need, register cleanups with add_cleanup); scripts/test.d/run-*.sh are
# run before ctest as extra test stages (sanitizer builds, fuzzing) and count
# towards the exit status.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
configure_and_build

export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
export AVAHI_COMPAT_NOWARN=1
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

CLEANUPS=()
add_cleanup() { CLEANUPS+=("$1"); }
run_cleanups() {
    local c
    for c in "${CLEANUPS[@]}"; do eval "$c" || true; done
}
trap run_cleanups EXIT

shopt -s nullglob
for hook in "$ROOT"/scripts/test.d/pre-*.sh; do
    # shellcheck source=/dev/null
    source "$hook"
done

status=0
for stage in "$ROOT"/scripts/test.d/run-*.sh; do
    echo "== $(basename "$stage")"
    bash "$stage" || status=1
done

# ctest last, so its summary closes the output.
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$JOBS") || status=$?
exit "$status"
