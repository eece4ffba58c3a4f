#!/bin/sh
# Runs a test binary on an X server of its own (Xvfb) with a home of its own.
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$(dirname "$0")/../support/fresh-home.sh" "$@"
