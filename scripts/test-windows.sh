#!/usr/bin/env bash
# The test command's Windows leg: cross-builds with scripts/build-windows.sh, checks what the build made
# (Windows' own DLLs only, a console program, the DPI manifest, the zip), then on a private Xvfb runs under
# Wine the cross-built unit tests and a match of skarvel.exe with a Linux client, all through CTest.
# Fails, never skips, when any part cannot run.
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" xvfb xauth xdotool imagemagick x11-utils iproute2 unzip

WIN_BUILD=${SKARVEL_WIN_BUILD:-$ROOT/build-windows}
CROSS=$WIN_BUILD/cross
started=$SECONDS
"$ROOT/scripts/build-windows.sh"
built=$SECONDS

fail() {
    echo "test-windows: $*" >&2
    exit 1
}
exe=$CROSS/run/skarvel.exe
# Windows' own DLLs; anything else would have to ship beside the program.
system_dlls=(advapi32 cfgmgr32 gdi32 hid imm32 iphlpapi kernel32 msvcrt ole32 oleaut32 setupapi shell32 user32
             version winmm ws2_32)
system_dlls=" ${system_dlls[*]/%/.dll} "
for program in "$exe" "$CROSS"/run/skarvel-server.exe "$CROSS"/run/test_*.exe; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
    [ -n "$dlls" ] || fail "$program lists no DLLs"
    for dll in $dlls; do
        case $system_dlls in *" $dll "*) ;; *) fail "$(basename "$program") needs $dll, which Windows does not have" ;; esac
    done
done
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q 'Subsystem.*Windows CUI' <<<"$headers" || fail "skarvel.exe is not a console program"
server_headers=$(x86_64-w64-mingw32-objdump -p "$CROSS/run/skarvel-server.exe")
grep -q 'Subsystem.*Windows CUI' <<<"$server_headers" || fail "skarvel-server.exe is not a console program"
grep -aq '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>' "$exe" ||
    fail "skarvel.exe carries no DPI-aware manifest"
zip=$CROSS/skarvel-windows-x86_64.zip
listing=$(unzip -Z1 "$zip") || fail "cannot read $zip"
for entry in skarvel.exe skarvel-server.exe README.txt system/config.cfg bitmaps/field.bmp sounds/score.wav; do
    grep -qx "skarvel-windows-x86_64/$entry" <<<"$listing" || fail "$zip lacks $entry"
done
# Windows players get their readme, not the Linux one (its first step is ./scripts/play.sh).
! grep -qx "skarvel-windows-x86_64/README.md" <<<"$listing" || fail "$zip carries the Linux README.md"
unzip -p "$zip" skarvel-windows-x86_64/README.txt | grep -q "skarvel.exe" || fail "the zip's README.txt is not the Windows one"
echo "test-windows: skarvel.exe needs only Windows' own DLLs:" $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")

# A private display for the Windows window, apart from the native window tests'.
display=
for n in $(seq 130 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
done
[ -n "$display" ] || fail "no free display number for Xvfb"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export WINEPREFIX=$WIN_BUILD/wine WINEDLLOVERRIDES=mscoree,mshtml= WINEDEBUG=-all
stop() {
    wineserver -k 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
}
trap stop EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start on $display"

# The prefix is made once, before tests run side by side in it. The server and Wine's own services stay up
# for the whole run: each test is spared their start, and CTest does not wait on services that a test's
# Wine started and that hold its output open.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 || fail "wineboot could not make the prefix $WINEPREFIX"
    wineserver -w
fi
wineserver -p || fail "the Wine server did not start for $WINEPREFIX"
wineboot --init >/dev/null 2>&1 || fail "Wine's services did not start in $WINEPREFIX"
prepared=$SECONDS

status=0
# Under load Wine now and then fails to start a test program at all (no output, gone in 0.01 s); such a
# start is tried again, while a test that really fails fails every time.
ctest --test-dir "$CROSS" --output-on-failure -j"$(nproc)" --timeout 300 --repeat until-pass:3 || status=$?
[ -f "$CROSS/wine-match/match.png" ] && echo "test-windows: the match under Wine: $CROSS/wine-match/match.png"
echo "test-windows: build $((built - started)) s, Wine prefix $((prepared - built)) s," \
     "tests $((SECONDS - prepared)) s, leg $((SECONDS - started)) s"
exit $status
