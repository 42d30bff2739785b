#!/usr/bin/env bash
# Builds Skarvel and starts it from its run folder (the settings are build/run/system/config.cfg); flags go to
# the game.
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}"
build_all
cd "$BUILD/run"
exec ./skarvel "$@"
