#!/bin/sh
# Runs a command with a home, XDG folders and working directory of its own,
# made under $BELVANE_TEST_HOMES (default: the temp folder) and removed when
# the command ends. Tests of the application use it as their launcher, so
# they never touch the user's real folders and tests running side by side
# never share a settings file. The command is named in BELVANE_TEST_COMMAND,
# so that a program it starts, detached or not, can tell which test started
# it (the test script's stand-ins of the desktop's openers write it down).
set -u
root="${BELVANE_TEST_HOMES:-${TMPDIR:-/tmp}}"
mkdir -p "$root" || exit 1
home="$(mktemp -d "$root/home.XXXXXX")" || exit 1
mkdir -p "$home/.local/share" "$home/.config" "$home/.cache" "$home/runtime" "$home/work"
chmod 700 "$home/runtime"

export HOME="$home"
export XDG_DATA_HOME="$home/.local/share"
export XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/runtime"
unset BELVANE_DATA_HOME
export BELVANE_TEST_COMMAND="$*"

cd "$home/work" || exit 1
"$@"
status=$?
cd / && rm -rf "$home"
exit "$status"
