#!/bin/sh
# Runs a test binary on an X server of its own (Xvfb) with a home of its own.
# Xvfb picks a free display number itself (-displayfd), so test binaries
# started side by side never race for one. The program under test draws on
# that server, whatever platform the rest of the test run chose.
set -u
number_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
server=$!
for _ in $(seq 1 100); do
    [ -s "$number_file" ] && break
    sleep 0.1
done
if [ ! -s "$number_file" ]; then
    echo "Xvfb did not start" >&2
    kill "$server" 2>/dev/null
    rm -f "$number_file"
    exit 1
fi
export DISPLAY=":$(cat "$number_file")"
rm -f "$number_file"

export QT_QPA_PLATFORM=xcb
unset QT_QUICK_BACKEND
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
"$(dirname "$0")/../support/fresh-home.sh" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
