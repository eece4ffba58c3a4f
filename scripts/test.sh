#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test.
#
# Installing and building may use the network (the package registry); every
# test stage then runs sealed off from it (scripts/test-stages.sh inside a
# network namespace with only the loopback interface up).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The repository holds sources only: a tracked build output fails the run
# before anything is installed or built.
timed "the sources check" "$ROOT/scripts/check-sources.sh"

# Line tables only: a failing test's backtrace keeps its files and lines, and
# the build takes a good part less time.
timed "installing packages" install_packages
timed "the main build" configure_and_build -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

timed "the tests" run_sealed "tests" "$ROOT/scripts/test-stages.sh"
