#!/usr/bin/env bash
# The avahi test hook's pid-file check: a pid file that names no running
# responder (a process that is gone, a zombie, another program, garbage) is
# removed so a responder can start; one that names a running responder is
# kept. Runs on its own pid file; nothing of the system's is touched and the
# hook starts nothing.
set -u

hook="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/belvane-avahi-hook-test.XXXXXX")"
started=()
cleanup() {
    local pid
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() { # what, expected (kept|removed)
    local outcome=removed
    belvane_clear_stale_avahi_pid_file >/dev/null
    [ ! -f "$belvane_avahi_pid_file" ] || outcome=kept
    if [ "$outcome" = "$2" ]; then
        echo "ok: $1: $outcome"
    else
        echo "FAIL: $1: $outcome, expected $2"
        failures=$((failures + 1))
    fi
}

CLEANUPS=()
add_cleanup() { CLEANUPS+=("$1"); }
export BELVANE_AVAHI_DEFINE_ONLY=1 BELVANE_AVAHI_PID_FILE="$work/pid"
# shellcheck source=/dev/null
source "$hook"
trap 'for c in "${CLEANUPS[@]}"; do eval "$c" || true; done; cleanup' EXIT

check "no pid file" removed

echo 999999999 >"$work/pid"
check "process that is gone" removed

echo "not a pid" >"$work/pid"
check "garbage" removed

: >"$work/pid"
check "empty file" removed

# Another program under the id.
sleep 60 &
started+=($!)
echo "$!" >"$work/pid"
check "another program" removed

# A zombie: a child that has exited and that its parent has not reaped yet.
# The parent reaps it and ends once told to, or when this script ends.
coproc PARENT { perl -e '$| = 1; my $p = fork(); exit 0 unless $p; print "$p\n"; <STDIN>; waitpid($p, 0);'; }
parent="$PARENT_PID"
read -r zombie <&"${PARENT[0]}"
for _ in $(seq 1 100); do
    state="$(awk '{print $3}' "/proc/$zombie/stat" 2>/dev/null)"
    [ "$state" = "Z" ] && break
    sleep 0.05
done
echo "$zombie" >"$work/pid"
if [ "$state" = "Z" ]; then
    check "zombie" removed
else
    echo "FAIL: no zombie could be made (state '$state')"
    failures=$((failures + 1))
fi
echo >&"${PARENT[1]}"
wait "$parent" 2>/dev/null

# A running responder (a stand-in whose process name is the responder's).
ln -s "$(command -v sleep)" "$work/avahi-daemon"
"$work/avahi-daemon" 60 &
started+=($!)
echo "$!" >"$work/pid"
for _ in $(seq 1 100); do
    [ "$(cat "/proc/$!/comm" 2>/dev/null)" = "avahi-daemon" ] && break
    sleep 0.05
done
check "running responder" kept

[ "$failures" -eq 0 ]
