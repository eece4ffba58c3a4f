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
