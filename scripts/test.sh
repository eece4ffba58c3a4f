#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test.
#
# Installing and building may use the network (the package registry); every
# test stage then runs sealed off from it (scripts/test-stages.sh inside a
# network namespace with only the loopback interface up).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
configure_and_build

run_sealed "tests" "$ROOT/scripts/test-stages.sh"
