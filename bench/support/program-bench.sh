# Shared by the benchmarks that run the real program under Xvfb: sourced,
# never run.

# A library path given to a benchmark is the program's alone (an older build
# of it run against its own libraries): the peers and tools of the
# benchmark, built against the libraries of today, run without it.
if [ -n "${LD_LIBRARY_PATH:-}" ] && [ -z "${BENCH_PROGRAM_LIBRARY_PATH:-}" ]; then
    export BENCH_PROGRAM_LIBRARY_PATH="$LD_LIBRARY_PATH"
fi
unset LD_LIBRARY_PATH

# The program's main window, and the mark its log gets once a frame of the
# projector list has been drawn (followed by "N rows").
MAIN_TITLE='^Tavrenna Belvane 1\.2$'
LIST_MARK='Projector list drawn with'

# The resident memory of the process, in KiB.
#   resident_kib PID
resident_kib() {
    awk '/^VmRSS:/ {print $2}' "/proc/$1/status"
}

# Waits for the program (PROGRAM_PID) to end, and ends it after the seconds
# given: a hang. Sets PROGRAM_STATUS to its exit status and clears PROGRAM_PID.
#   wait_for_program_end SECONDS
wait_for_program_end() {
    # The guard's sleep keeps none of the caller's descriptors open: a run
    # whose output is being read would otherwise not end before the sleep.
    (sleep "$1"; kill -9 "$PROGRAM_PID" 2>/dev/null) >/dev/null 2>&1 3>&- 4>&- &
    local guard=$!
    PROGRAM_STATUS=0
    wait "$PROGRAM_PID" || PROGRAM_STATUS=$?
    PROGRAM_PID=
    kill "$guard" 2>/dev/null || true
    wait "$guard" 2>/dev/null || true
}

# Fails unless each named program is on the PATH.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
    done
}

# Fails unless each named program has been built in the build folder.
#   require_built BUILD PROGRAM...
require_built() {
    local build="$1" binary
    shift
    for binary in "$@"; do
        [ -x "$build/$binary" ] || { echo "$binary not found in $build (build it first)" >&2; exit 1; }
    done
}

# Runs the sourcing script's one run (SELF --one-run ARGS...) RUNS times,
# each under an X server and in a home of its own, adds each run's line of
# figures to RESULTS and prints it as a numbered row of tabs.
#   table_of_runs RESULTS RUNS ARGS...
table_of_runs() {
    local results="$1" runs="$2" run line
    shift 2
    for run in $(seq 1 "$runs"); do
        line="$("$ROOT/tests/program/under-xvfb.sh" "$SELF" --one-run "$@")"
        echo "$line" >>"$results"
        printf '%s\t%s\n' "$run" "$(tr ' ' '\t' <<<"$line")"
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

# Writes the program's stored list into its data folder: COUNT projectors on
# 127.0.0.1 onwards, the first CHECKED of them checked.
#   write_projector_list FOLDER COUNT CHECKED
write_projector_list() {
    local folder="$1" count="$2" checked="$3" i
    mkdir -p "$folder"
    {
        echo "[projectors]"
        for i in $(seq 1 "$count"); do
            echo "$i\\checked=$([ "$i" -le "$checked" ] && echo true || echo false)"
            echo "$i\\id=0"
            echo "$i\\ipAddress=127.0.$((i / 256)).$((i % 256))"
            echo "$i\\name="
        done
        echo "size=$count"
    } >"$folder/Belvane.ini"
}

# The folder of a benchmark's peers and tools: the build folder's, unless
# BENCH_TOOLS_DIR names another (an older build of the program measured
# with today's peers).
#   tools_folder BUILD
tools_folder() {
    realpath "${BENCH_TOOLS_DIR:-$1}"
}

# Says on standard error which of the project's libraries the program
# (PROGRAM_PID) has loaded, and warns when one is not below the build folder.
#   report_program_libraries BUILD
report_program_libraries() {
    local libraries
    libraries="$(awk '$6 ~ /\.so/ && $6 !~ /^\/(usr|lib)/ {print $6}' "/proc/$PROGRAM_PID/maps" | sort -u)"
    echo "the program's own libraries: $(paste -sd' ' <<<"$libraries")" >&2
    if grep -qv "^$1/" <<<"$libraries"; then
        echo "warning: the program loaded libraries from outside $1" >&2
    fi
}

# Starts the program of the build folder (with BENCH_PROGRAM_LIBRARY_PATH as
# its library path, when set), its output dropped and the fake fleet's orders
# (descriptor 3) closed to it, and focuses its main window; sets PROGRAM_PID
# and WINDOW.
#   start_program BUILD
start_program() {
    env ${BENCH_PROGRAM_LIBRARY_PATH:+LD_LIBRARY_PATH="$BENCH_PROGRAM_LIBRARY_PATH"} \
        "$1/main/BelvaneMain" >/dev/null 2>&1 3>&- &
    PROGRAM_PID=$!
    WINDOW=
    # The search can trip over a window that goes while it looks: ask again.
    for _ in $(seq 1 100); do
        WINDOW="$(timeout 10 xdotool search --onlyvisible --name "$MAIN_TITLE" 2>/dev/null | head -n 1)" || true
        [ -n "$WINDOW" ] && break
        sleep 0.2
    done
    [ -n "$WINDOW" ] || { echo "no window" >&2; return 1; }
    timeout 20 xdotool windowfocus --sync "$WINDOW" || true
}

# Clicks the first button of the pointer at the window's point given as
# "X Y" (the window sits at the top left of the screen).
#   click "X Y"
click() {
    # shellcheck disable=SC2086
    xdotool mousemove --sync $1 click 1
}

# Writes an upgrade file into the folder, an archive with the entries the
# program's check asks for, its image of KIB KiB of noise, and prints its path.
#   make_upgrade_file FOLDER KIB LABEL
make_upgrade_file() {
    local folder="$1"
    head -c $(($2 * 1024)) /dev/urandom >"$folder/main.img"
    echo "$3" >"$folder/file_info.hdf"
    (cd "$folder" && zip -q -0 upgrade.zip main.img file_info.hdf)
    echo "$folder/upgrade.zip"
}
