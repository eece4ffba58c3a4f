# Shared by the benchmarks that run the real program under Xvfb: sourced,
# never run.

# Fails unless each named program is on the PATH.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
    done
}

# The median of one column (1-based) of a file of space-separated numbers.
#   column_median FILE COLUMN
column_median() {
    cut -d' ' -f"$2" "$1" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# Waits until the file holds the fragment; false after the seconds given.
#   wait_for FILE FRAGMENT SECONDS
wait_for() {
    local _
    for _ in $(seq 1 $(($3 * 50))); do
        grep -qF "$2" "$1" 2>/dev/null && return 0
        sleep 0.02
    done
    return 1
}

# Types the default account's name and password into the focused login
# form, as a user would; the caller presses Return.
type_default_login() {
    xdotool type --delay 1 zorp
    xdotool key Tab
    xdotool type --delay 1 zorp
}
