#!/usr/bin/env bash
# Builds Skarvel and runs every test: unit, scenario, loopback network and real-window tests in the plain
# build; the same tests again, all but the timing ones, built with AddressSanitizer and UBSan; then the
# fuzzers (and the Windows leg where scripts/test-windows.sh exists). Every part runs; each one's time is
# printed at the end.
# On two cores the whole command stays under 30 minutes: FUZZ_SECONDS (per fuzzer) is chosen for that.
source "$(dirname "$0")/common.sh"
SAN_BUILD=${SKARVEL_SAN_BUILD:-$ROOT/build-asan}
export FUZZ_SECONDS=${FUZZ_SECONDS:-25}

part_names=()
part_times=()
part_status=()
failed_tests=()
failed=0

# Remembers which tests of the last ctest run in build $1 failed, so the summary at the end names them
# (CI shows only the tail of a long log).
note_failed_tests() {
    local log="$1/Testing/Temporary/LastTestsFailed.log"
    [ -s "$log" ] || return 0
    while IFS= read -r line; do failed_tests+=("$2: ${line#*:}"); done < "$log"
}

# Runs one part: its name, then the command. A failed part is noted and the next one still runs.
part() {
    local name=$1 start=$SECONDS status=0
    shift
    echo "== $name"
    "$@" || status=$?
    part_names+=("$name")
    part_times+=($((SECONDS - start)))
    part_status+=("$status")
    [ "$status" -eq 0 ] || failed=1
}

install_packages() {
    need_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
}

# The window tests need a display: start a private Xvfb when there is none.
start_display() {
    [ -z "${DISPLAY:-}" ] || return 0
    local display=""
    for n in $(seq 90 120); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
    done
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    export DISPLAY=$display
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

plain_tests() {
    start_display
    export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
    local status=0
    ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" --timeout 600 -LE "timing|fuzz" ||
        { status=1; note_failed_tests "$BUILD" plain; }
    # Floods, silence timers and picture deadlines: one at a time, on an otherwise idle machine.
    ctest --test-dir "$BUILD" --output-on-failure -j1 --timeout 600 -L timing ||
        { status=1; note_failed_tests "$BUILD" timing; }
    return $status
}

# Optimised a little (for speed), line tables only (for short builds): reports still name file and line.
sanitizer_build() {
    cmake -S "$ROOT" -B "$SAN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" \
          -DSKARVEL_SANITIZE=ON -DSKARVEL_WITH_SDL=OFF -DSKARVEL_BENCH=OFF >/dev/null
    cmake --build "$SAN_BUILD" -j"$(nproc)"
}

# Every report, from a test or from a program a test started, is written to a file; any file fails the
# part, whatever the exit status of whoever hit it.
sanitizer_tests() {
    local reports="$SAN_BUILD/sanitizer-reports" status=0
    rm -rf "$reports"
    mkdir -p "$reports"
    ASAN_OPTIONS="detect_leaks=1:log_path=$reports/asan" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan" \
        ctest --test-dir "$SAN_BUILD" --output-on-failure -j"$(nproc)" --timeout 900 -LE "timing|fuzz|plain" ||
        { status=1; note_failed_tests "$SAN_BUILD" sanitizer; }
    if [ -n "$(ls -A "$reports")" ]; then
        for f in "$reports"/*; do
            echo "--- $f"
            head -n 60 "$f"
        done
        status=1
    fi
    return $status
}

windows_leg() {
    "$ROOT/scripts/test-windows.sh"
}

part "package install" install_packages
part "build" build_all
part "sanitizer build" sanitizer_build
part "unit, scenario, loopback and window tests" plain_tests
part "sanitizer tests" sanitizer_tests
part "fuzzers (build and ${FUZZ_SECONDS}s each)" "$ROOT/scripts/fuzz-smoke.sh"
if [ -x "$ROOT/scripts/test-windows.sh" ]; then
    part "Windows leg" windows_leg
fi

echo
echo "== times"
total=0
for i in "${!part_names[@]}"; do
    result=ok
    [ "${part_status[$i]}" -eq 0 ] || result=FAILED
    printf '%-50s %4ds  %s\n' "${part_names[$i]}" "${part_times[$i]}" "$result"
    total=$((total + part_times[i]))
done
printf '%-50s %4ds\n' "whole command" "$total"
for t in "${failed_tests[@]}"; do echo "failed test: $t"; done
exit $failed
