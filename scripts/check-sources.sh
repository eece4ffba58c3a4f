#!/usr/bin/env bash
# Fails when the repository holds a build output: a tracked file that is a
# compiled executable, object or library, told by its first bytes (ELF,
# Mach-O, an "ar" archive, LLVM bitcode) or by its name (.o, .a, .so, .dll,
# .exe and the like). Scripts, sources and the fuzzers' inputs are left alone
# (an input is data whatever it looks like, so only the exact signatures count).
# scripts/test.sh runs it before anything is built.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if ! git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "check-sources: $ROOT is no git checkout; nothing to check"
    exit 0
fi

# What a tracked file is, when it is a build output; nothing otherwise.
build_output_kind() {
    local path="$1" magic
    case "$path" in
        *.o | *.obj | *.a | *.lib | *.so | *.so.[0-9]* | *.dylib | *.dll | *.exe | *.pyc | *.class)
            echo "a build output by its name"
            return
            ;;
    esac
    magic="$(head -c 4 -- "$path" | od -An -tx1 | tr -d ' \n')"
    case "$magic" in
        7f454c46) echo "an ELF file (executable, object or library)" ;;
        213c6172) [ "$(head -c 8 -- "$path")" != '!<arch>' ] || echo "an ar archive (static library)" ;;
        feedface | feedfacf | cefaedfe | cffaedfe) echo "a Mach-O file" ;;
        4243c0de) echo "LLVM bitcode" ;;
    esac
}

found=0
while IFS= read -r -d '' path; do
    # Deleted in the working tree but not yet from the index, or a link.
    [ -f "$ROOT/$path" ] && [ ! -L "$ROOT/$path" ] || continue
    kind="$(cd "$ROOT" && build_output_kind "$path")"
    if [ -n "$kind" ]; then
        echo "check-sources: $path is tracked but is $kind; the repository holds sources only (git rm --cached it)" >&2
        found=1
    fi
done < <(git -C "$ROOT" ls-files -z)

if [ "$found" -ne 0 ]; then
    echo "== FAILED: the repository holds build outputs (named above)" >&2
    exit 1
fi
echo "== sources only: no tracked file is a build output"
