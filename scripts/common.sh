# Shared by test.sh and run.sh: install what is missing, then configure and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
JOBS="$(nproc)"
# How many tests ctest runs at once. Most of a test's time is spent waiting
# on sockets, timers and the programs it starts, so on a small machine the
# waits, not the cores, would set the length of the run: three tests a core,
# up to eight at once (one a core beyond eight cores).
TEST_JOBS=$(( JOBS * 3 ))
(( TEST_JOBS <= 8 )) || TEST_JOBS=$(( JOBS > 8 ? JOBS : 8 ))

install_packages() {
    local missing=()
    local pkg
    while read -r pkg; do
        [ -n "$pkg" ] || continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done < "$ROOT/scripts/packages.txt"
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

configure_and_build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$BUILD_DIR" -j "$JOBS"
}

# Runs a command and then prints how long it took, so that a long run shows
# where its time went.
#   timed WHAT COMMAND...
timed() {
    local what="$1" start=$SECONDS status=0
    shift
    "$@" || status=$?
    echo "== time: $what took $((SECONDS - start)) s"
    return "$status"
}

# Configures a build under AddressSanitizer and UndefinedBehaviorSanitizer in
# a folder of its own that holds only the given top-level folders and test
# folders, and builds the given targets. Line tables are all the debug
# information the sanitizers' reports need.
#   asan_build BUILD_DIR ONLY_FOLDERS TEST_FOLDERS TARGET...
asan_build() {
    local dir="$1" only="$2" tests="$3"
    shift 3
    cmake -S "$ROOT" -B "$dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
        -DBELVANE_ONLY="$only" \
        -DBELVANE_TEST_ONLY="$tests" \
        -DBELVANE_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
    cmake --build "$dir" -j "$JOBS" --target "$@"
}

# Runs the tests of one test folder of a sanitizer build, with the leak check
# unless ASAN_OPTIONS says otherwise; further arguments go to ctest.
#   asan_test BUILD_DIR TEST_FOLDER [ctest args...]
asan_test() {
    local dir="$1" folder="$2"
    shift 2
    (
        export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}"
        export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
        cd "$dir/tests/$folder" && ctest --output-on-failure -j "$JOBS" "$@"
    )
}

# True when this process's network namespace has no interface but the
# loopback one: nothing it sends can leave the machine.
network_is_sealed() {
    local interfaces
    interfaces="$(awk -F: 'NR > 2 { gsub(/[ \t]/, "", $1); print $1 }' /proc/net/dev)"
    [ "$interfaces" = "lo" ]
}

# Runs a command sealed off from every network: in a network namespace of its
# own with only the loopback interface up, and in a mount namespace of its own
# whose /run/dbus and /run/avahi-daemon are empty, so the system bus and the
# DNS-SD responder that the tests start serve this namespace alone and never
# meet the machine's own. BELVANE_SEALED marks a command that already runs so;
# the mark is only trusted where the namespace holds nothing but loopback.
# Where the system refuses the namespaces (they need root), the command runs
# as it is, with BELVANE_UNSEALED set to the reason, and a warning on stderr
# before it and again after its last line.
#   run_sealed WHAT COMMAND...
run_sealed() {
    local what="$1"
    shift
    if [ -n "${BELVANE_SEALED:-}" ] && network_is_sealed; then
        "$@"
        return
    fi
    if ! unshare -n -m --propagation private true 2>/dev/null; then
        local reason="no network namespace could be made (needs root)"
        echo "WARNING: the $what are NOT SEALED: $reason" >&2
        local status=0
        BELVANE_UNSEALED="$reason" "$@" || status=$?
        echo "WARNING: the $what ran NOT SEALED: $reason" >&2
        return "$status"
    fi
    BELVANE_SEALED=1 unshare -n -m --propagation private bash -c '
        set -e
        ip link set lo up
        for d in /run/dbus /run/avahi-daemon; do
            mkdir -p "$d"
            mount -t tmpfs -o mode=0755 tmpfs "$d"
        done
        exec "$@"' sealed "$@"
}
