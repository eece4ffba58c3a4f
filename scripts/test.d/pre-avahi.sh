# Sourced by scripts/test.sh before the tests run.
#
# Starts a DNS-SD responder (avahi-daemon) that serves the loopback interface
# only, so the discovery tests can publish and browse real services without
# touching any other network. The responder talks to its clients over the
# D-Bus system bus, so a system bus is started too when none answers.
# Everything started here is stopped again by a cleanup; what was already running
# is left alone.
#
# Needs root (the daemon's D-Bus name and the loopback flag are root's). When
# something cannot be started, this only warns: the DNS-SD tests then skip
# and say so.

belvane_avahi_dir="$(mktemp -d "${TMPDIR:-/tmp}/belvane-avahi.XXXXXX")"

# Undo steps, run last-in first-out by one cleanup: the responder stops
# before the bus it talks to, the folder goes last.
belvane_avahi_undo=("rm -rf '$belvane_avahi_dir'")
belvane_avahi_on_exit() { belvane_avahi_undo+=("$1"); }
belvane_avahi_undo_all() {
    local i
    for ((i = ${#belvane_avahi_undo[@]} - 1; i >= 0; i--)); do
        eval "${belvane_avahi_undo[$i]}" || true
    done
}
add_cleanup belvane_avahi_undo_all

belvane_avahi_warn() { echo "pre-avahi: $*" >&2; }

belvane_system_bus_answers() {
    dbus-send --system --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1
}

belvane_avahi_answers() {
    # Fails at once with "Daemon not running" until the responder is up.
    timeout 5 avahi-browse --all --terminate --parsable >/dev/null 2>&1
}

# True while the process runs (a zombie no longer does).
belvane_pid_alive() {
    local pid_field comm state rest
    [ -r "/proc/$1/stat" ] || return 1
    read -r pid_field comm state rest <"/proc/$1/stat" 2>/dev/null || return 1
    [ -n "$state" ] && [ "$state" != "Z" ]
}

# Stops the process with the given id (one started here) and waits for it.
belvane_stop_pid() {
    local pid="$1" i
    kill "$pid" 2>/dev/null || return 0
    for i in $(seq 1 50); do
        belvane_pid_alive "$pid" || break
        sleep 0.1
    done
    ! belvane_pid_alive "$pid" || kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# The responder's pid file. One left behind by a responder that is gone, whose
# process id now names a zombie (nothing reaps orphans on some CI machines) or
# another program, makes "avahi-daemon --check" report a running responder and
# keeps a new one from starting. Only such a file is removed; no process is
# touched.
belvane_avahi_pid_file="${BELVANE_AVAHI_PID_FILE:-/run/avahi-daemon/pid}"
belvane_clear_stale_avahi_pid_file() {
    local pid="" exe="" comm=""
    [ -f "$belvane_avahi_pid_file" ] || return 0
    read -r pid <"$belvane_avahi_pid_file" 2>/dev/null || true
    if [[ "$pid" =~ ^[0-9]+$ ]] && belvane_pid_alive "$pid"; then
        exe="$(readlink "/proc/$pid/exe" 2>/dev/null || true)"
        read -r comm <"/proc/$pid/comm" 2>/dev/null || true
        if [ "${exe##*/}" = "avahi-daemon" ] || [ "$comm" = "avahi-daemon" ]; then
            return 0
        fi
    fi
    echo "pre-avahi: removing the stale pid file $belvane_avahi_pid_file (process ${pid:-?} is no running avahi-daemon)"
    rm -f "$belvane_avahi_pid_file"
}

belvane_start_avahi() {
    local tool
    for tool in avahi-daemon avahi-browse dbus-daemon dbus-send; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            # Without dbus-send a running bus could not be told from a missing one.
            belvane_avahi_warn "$tool is not installed; the DNS-SD tests will skip"
            return 0
        fi
    done

    # Multicast DNS needs the MULTICAST flag, which the loopback interface
    # lacks by default; without it the responder ignores the interface.
    # Read through ip, which asks this network namespace; /sys/class/net
    # may still show the namespace it was mounted in.
    if ! ip -o link show lo 2>/dev/null | grep -q '[<,]MULTICAST[,>]'; then
        if ip link set lo multicast on 2>/dev/null; then
            belvane_avahi_on_exit "ip link set lo multicast off"
        else
            belvane_avahi_warn "could not switch multicast on for lo (needs root and iproute2); the DNS-SD tests will skip"
            return 0
        fi
    fi

    # The system bus.
    if ! belvane_system_bus_answers; then
        # A socket or pid file left behind by a bus that is gone keeps a new
        # one from starting.
        if [ -e /run/dbus/system_bus_socket ] || [ -e /run/dbus/pid ]; then
            rm -f /run/dbus/system_bus_socket /run/dbus/pid
        fi
        mkdir -p /run/dbus
        local bus_pid
        if bus_pid="$(dbus-daemon --system --fork --print-pid 2>"$belvane_avahi_dir/dbus.log")"; then
            bus_pid="${bus_pid//[!0-9]/}"
            belvane_avahi_on_exit "belvane_stop_pid $bus_pid; rm -f /run/dbus/pid /run/dbus/system_bus_socket"
        else
            belvane_avahi_warn "could not start the D-Bus system bus: $(cat "$belvane_avahi_dir/dbus.log")"
            return 0
        fi
        local i
        for i in $(seq 1 50); do
            belvane_system_bus_answers && break
            sleep 0.1
        done
    fi

    # The responder, unless one already runs (it is then used as it is).
    belvane_clear_stale_avahi_pid_file
    if avahi-daemon --check 2>/dev/null; then
        echo "pre-avahi: using the avahi-daemon that is already running"
    else
        cat >"$belvane_avahi_dir/avahi-daemon.conf" <<'EOF'
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
disallow-other-stacks=no
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000

[wide-area]
enable-wide-area=no

[publish]
publish-hinfo=no
publish-workstation=no

[reflector]

[rlimits]
EOF
        avahi-daemon --no-drop-root --no-chroot --no-rlimits \
            -f "$belvane_avahi_dir/avahi-daemon.conf" \
            >"$belvane_avahi_dir/avahi-daemon.log" 2>&1 &
        local avahi_pid=$!
        belvane_avahi_on_exit "belvane_stop_pid $avahi_pid"
    fi

    local i
    for i in $(seq 1 100); do
        if belvane_avahi_answers; then
            echo "pre-avahi: avahi-daemon answers on lo"
            return 0
        fi
        sleep 0.1
    done
    belvane_avahi_warn "avahi-daemon does not answer; the DNS-SD tests will skip"
    [ ! -f "$belvane_avahi_dir/avahi-daemon.log" ] || cat "$belvane_avahi_dir/avahi-daemon.log" >&2
    return 0
}

# BELVANE_AVAHI_DEFINE_ONLY=1: define the functions only (for the hook's own tests).
[ -n "${BELVANE_AVAHI_DEFINE_ONLY:-}" ] || belvane_start_avahi || true
