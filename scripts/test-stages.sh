#!/usr/bin/env bash
# Runs every test stage of a finished build: the hooks in scripts/test.d
# (pre-*.sh are sourced first: they start the services the tests need and
# register cleanups with add_cleanup, and checks of the whole run with
# add_check; run-*.sh are extra stages such as the sanitizer builds and
# fuzzing, and count towards the exit status), then ctest, then the checks.
# scripts/test.sh runs it sealed off from every network.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
export AVAHI_COMPAT_NOWARN=1
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

# Run unsealed (by hand, or with a mark inherited from elsewhere), the tests
# say so first and last; run_sealed says so itself when it could not seal.
UNSEALED=""
if network_is_sealed; then
    echo "== sealed: a network namespace with only $(ip -o link show | awk -F': ' '{print $2}' | tr '\n' ' ')"
elif [ -z "${BELVANE_UNSEALED:-}" ]; then
    UNSEALED="this network namespace has more than the loopback interface"
    echo "WARNING: the tests are NOT SEALED: $UNSEALED" >&2
fi

CLEANUPS=()
add_cleanup() { CLEANUPS+=("$1"); }
run_cleanups() {
    local c
    for c in "${CLEANUPS[@]}"; do eval "$c" || true; done
    [ -z "$UNSEALED" ] || echo "WARNING: the tests ran NOT SEALED: $UNSEALED" >&2
}
trap run_cleanups EXIT
# Run once the stages and ctest are done; each that fails fails the run and
# says why itself.
CHECKS=()
add_check() { CHECKS+=("$1"); }

shopt -s nullglob
for hook in "$ROOT"/scripts/test.d/pre-*.sh; do
    # shellcheck source=/dev/null
    source "$hook"
done

status=0
failed=()
stage_logs="$(mktemp -d "${TMPDIR:-/tmp}/belvane-stages.XXXXXX")"
add_cleanup 'rm -rf "$stage_logs"'
for stage in "$ROOT"/scripts/test.d/run-*.sh; do
    name="$(basename "$stage")"
    echo "== $name"
    if ! timed "$name" bash "$stage" 2>&1 | tee "$stage_logs/$name.log"; then
        status=1
        failed+=("$name")
    fi
done

# ctest last, so its summary closes the output (but for the warning of an
# unsealed run). A stage that failed earlier is named again after it: only
# the end of a long output may be read.
(cd "$BUILD_DIR" && timed ctest ctest --output-on-failure -j "$TEST_JOBS") || status=$?
for check in "${CHECKS[@]}"; do
    eval "$check" || status=1
done
for name in "${failed[@]}"; do
    echo "== FAILED stage $name (its output is further up); what failed in it:"
    grep -E '\*\*\*(Failed|Timeout|Exception)|Failure$|^== .*fail|SUMMARY: |ERROR: ' "$stage_logs/$name.log" | tail -n 20 || true
done
exit "$status"
