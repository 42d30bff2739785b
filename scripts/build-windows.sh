#!/usr/bin/env bash
# Cross-builds Skarvel for 64-bit Windows: skarvel.exe, the unit tests that can run there and
# skarvel-windows-x86_64.zip, in build-windows/ (SKARVEL_WIN_BUILD). SDL2 comes from Debian's own source
# package and GoogleTest from Debian's googletest sources, both built once with our toolchain file and kept
# in ~/.cache/skarvel (SKARVEL_CACHE). The pictures and sounds are made by the asset generator built for
# this machine, since FreeType and espeak-ng are not cross-built.
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

WIN_BUILD=${SKARVEL_WIN_BUILD:-$ROOT/build-windows}
CACHE=${SKARVEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/skarvel}
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
TRIPLE=x86_64-w64-mingw32
JOBS=${SKARVEL_JOBS:-$(nproc)}
mkdir -p "$WIN_BUILD" "$CACHE"

# apt-get with a private configuration in $CACHE/apt: this machine's own apt sources with deb-src added,
# its own lists and archives. /etc/apt is only read.
private_apt() {
    local dir=$CACHE/apt
    apt-get -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts="$dir/sources.list.d" \
            -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" -o APT::Sandbox::User="$(id -un)" \
            "$@"
}

# Writes the deb-src twins of every enabled deb source: one-line .list entries and deb822 .sources stanzas.
write_source_lists() {
    local dir=$CACHE/apt
    rm -rf "$dir/sources.list.d"
    mkdir -p "$dir/sources.list.d" "$dir/lists/partial" "$dir/cache/archives/partial"
    : >"$dir/sources.list"
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$f" >>"$dir/sources.list"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # Stanzas are separated by blank lines; a stanza becomes deb-src when its Types hold deb.
        awk 'function flush() { if (stanza != "" && has_deb && !disabled) printf "%s\n", stanza;
                                stanza = ""; has_deb = 0; disabled = 0 }
             /^[[:space:]]*$/ { flush(); next }
             /^#/ { next }
             /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") has_deb = 1; stanza = stanza "Types: deb-src\n"; next }
             /^Enabled:[[:space:]]*[Nn][Oo]/ { disabled = 1 }
             { stanza = stanza $0 "\n" }
             END { flush() }' "$f" >"$dir/sources.list.d/$(basename "$f")"
    done
}

# Unpacks Debian's source of SDL2 (the version this machine's libsdl2-dev has, else the newest) into $1.
fetch_sdl2_source() {
    local dest=$1 version=$2
    write_source_lists
    # A source without deb-src indexes (a third-party one) fails its part of the update; the fetch below
    # tells whether SDL2 was found.
    private_apt update -qq || echo "build-windows: some deb-src indexes could not be read; going on" >&2
    rm -rf "$dest.tmp" && mkdir -p "$dest.tmp"
    if ! (cd "$dest.tmp" && private_apt source -qq --download-only "libsdl2=$version"); then
        (cd "$dest.tmp" && private_apt source -qq --download-only libsdl2)
    fi
    (cd "$dest.tmp" && dpkg-source --no-check -x ./*.dsc src >/dev/null)
    rm -rf "$dest" && mv "$dest.tmp" "$dest"
}

# Builds static SDL2 for Windows into $CACHE once per source version.
build_sdl2() {
    local version
    version=$(dpkg-query -W -f='${Version}' libsdl2-dev)
    SDL2_PREFIX=$CACHE/sdl2-$version-$TRIPLE
    if [ -f "$SDL2_PREFIX/.complete" ]; then
        echo "SDL2 $version for Windows: cached in $SDL2_PREFIX"
        return 0
    fi
    echo "SDL2 $version for Windows: building from Debian's source package"
    local work=$CACHE/sdl2-$version-source
    [ -f "$work/src/CMakeLists.txt" ] || fetch_sdl2_source "$work" "$version"
    rm -rf "$work/build" "$SDL2_PREFIX"
    cmake -S "$work/src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_INSTALL_PREFIX="$SDL2_PREFIX" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
          -DSDL2_DISABLE_SDL2MAIN=ON >"$work/configure.log"
    cmake --build "$work/build" -j"$JOBS" >"$work/build.log"
    cmake --install "$work/build" >/dev/null
    touch "$SDL2_PREFIX/.complete"
}

# Builds GoogleTest for Windows from Debian's googletest sources, once per version.
build_googletest() {
    local version
    version=$(dpkg-query -W -f='${Version}' googletest)
    GTEST_PREFIX=$CACHE/googletest-$version-$TRIPLE
    [ -f "$GTEST_PREFIX/.complete" ] && return 0
    echo "GoogleTest $version for Windows: building from /usr/src/googletest"
    local work=$CACHE/googletest-$version-build
    rm -rf "$work" "$GTEST_PREFIX"
    cmake -S /usr/src/googletest -B "$work" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_INSTALL_PREFIX="$GTEST_PREFIX" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
    cmake --build "$work" -j"$JOBS" >/dev/null
    cmake --install "$work" >/dev/null
    rm -rf "$work"
    touch "$GTEST_PREFIX/.complete"
}

# Builds sharing the cache (two worktrees, CI beside a developer) take turns filling it: the second waits, then
# finds the first one's libraries complete.
exec {cache_lock}>"$CACHE/.lock"
if ! flock -n "$cache_lock"; then
    echo "build-windows: waiting for another build to fill $CACHE"
    flock "$cache_lock"
fi
build_sdl2
build_googletest
flock -u "$cache_lock"
exec {cache_lock}>&-

# Stage one, for this machine: the asset generator, and the Linux client the Windows host plays with in the
# tests.
cmake -S "$ROOT" -B "$WIN_BUILD/native" -DCMAKE_BUILD_TYPE=Release -DSKARVEL_WITH_SDL=OFF -DSKARVEL_TESTS=OFF \
      -DSKARVEL_BENCH=OFF >/dev/null
cmake --build "$WIN_BUILD/native" -j"$JOBS" --target skarvel-assets skarvel-headless

# Stage two, for Windows: the game, its core and the unit tests, which CTest runs under Wine.
WINEPREFIX_DIR=$WIN_BUILD/wine
cmake -S "$ROOT" -B "$WIN_BUILD/cross" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
      -DCMAKE_BUILD_TYPE="${SKARVEL_BUILD_TYPE:-RelWithDebInfo}" -DCMAKE_PREFIX_PATH="$SDL2_PREFIX;$GTEST_PREFIX" \
      -DSKARVEL_BENCH=OFF -DSKARVEL_ASSET_TOOL="$WIN_BUILD/native/run/skarvel-assets" \
      -DSKARVEL_NATIVE_HEADLESS="$WIN_BUILD/native/run/skarvel-headless" -DSKARVEL_WINEPREFIX="$WINEPREFIX_DIR" \
      "-DCMAKE_CROSSCOMPILING_EMULATOR=env;WINEPREFIX=$WINEPREFIX_DIR;WINEDLLOVERRIDES=mscoree,mshtml=;WINEDEBUG=-all;wine" \
      >/dev/null
cmake --build "$WIN_BUILD/cross" -j"$JOBS"
(cd "$WIN_BUILD/cross" && cpack -G ZIP >/dev/null)
echo "Windows build: $WIN_BUILD/cross/run/skarvel.exe, $WIN_BUILD/cross/skarvel-windows-x86_64.zip"
