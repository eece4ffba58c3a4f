# Sourced by scripts/test-stages.sh before the tests run.
#
# No test may start a program of the desktop's (an opener, a browser, a file
# manager). Stand-ins for the desktop's openers (xdg-open, gio,
# x-www-browser, sensible-browser) go first on the search path, and BROWSER
# (and DEFAULT_BROWSER, read before it) names one too. Each stand-in writes
# down what it was asked to open and by which test, and opens nothing; the
# check registered here fails the run if any was called, naming the test and
# what it opened. A test that checks what the program would open uses a
# stand-in of its own, which it names itself.
#
# The test is told by the command tests/support/fresh-home.sh ran (in
# BELVANE_TEST_COMMAND: a program started detached has no parent left to
# ask), or else by the first process above the stand-in that runs one test.

belvane_openers_dir="$(mktemp -d "${TMPDIR:-/tmp}/belvane-openers.XXXXXX")"
belvane_openers_record="$belvane_openers_dir/opened"
add_cleanup 'rm -rf "$belvane_openers_dir"'

# The stand-in, with the record's path written in: a test may give the
# programs it starts an environment of its own.
cat >"$belvane_openers_dir/stand-in" <<EOF
#!/bin/sh
# A stand-in for a program of the desktop's (scripts/test.d/pre-openers.sh).
record='$belvane_openers_record'
EOF
cat >>"$belvane_openers_dir/stand-in" <<'EOF'
test_of() {
    case " $1 " in
        *" --gtest_filter="*)
            t="${1#*--gtest_filter=}"
            echo "${t%% *}"
            return 0
            ;;
    esac
    return 1
}
# The test: the one the command of fresh-home.sh runs; else the one a process
# above runs, or the command ctest started; else the command of fresh-home.sh.
test="$(test_of "${BELVANE_TEST_COMMAND:-}")" || test=""
pid=$PPID
below=""
while [ -z "$test" ] && [ "${pid:-0}" -gt 1 ] && [ -r "/proc/$pid/cmdline" ]; do
    command="$(tr '\0' ' ' <"/proc/$pid/cmdline")"
    test="$(test_of "$command")" && break
    case "$command" in
        ctest\ * | */ctest\ *)
            test="$below"
            break
            ;;
    esac
    below="$command"
    pid="$(sed -n 's/^PPid:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null)"
done
[ -n "$test" ] || test="${BELVANE_TEST_COMMAND:-a test that started it detached, of unknown name}"
printf '%s\t%s\t%s\n' "$test" "${0##*/}" "$*" >>"$record"
exit 0
EOF
chmod 755 "$belvane_openers_dir/stand-in"
for belvane_opener in xdg-open gio x-www-browser sensible-browser BROWSER; do
    ln -s stand-in "$belvane_openers_dir/$belvane_opener"
done
export PATH="$belvane_openers_dir:$PATH"
export BROWSER="$belvane_openers_dir/BROWSER"
export DEFAULT_BROWSER="$BROWSER"

belvane_openers_check() {
    if [ ! -s "$belvane_openers_record" ]; then
        echo "== nothing was opened through the desktop's openers"
        return 0
    fi
    echo "== FAILED: tests started a program of the desktop's (a stand-in took its place):"
    local test program arguments
    while IFS=$'\t' read -r test program arguments; do
        echo "== FAILED: $test opened $arguments (through $program)"
    done <"$belvane_openers_record"
    return 1
}
add_check belvane_openers_check
