#!/usr/bin/env bash
# Builds Skarvel and runs every test: unit, scenario, loopback network, fuzz smoke and real-window tests.
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" xvfb xauth xdotool imagemagick x11-utils libx11-dev libxtst-dev \
              clang libclang-rt-14-dev evilwm xfonts-base
build_all

# The window tests need a display: start a private Xvfb when there is none.
if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 90 120); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
    done
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    export DISPLAY=$display
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" --timeout 600
