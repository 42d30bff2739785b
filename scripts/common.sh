# Shared by the set-up scripts: install what is missing, then configure and build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${SKARVEL_BUILD:-$ROOT/build}

# Installs the named Debian packages that are not installed yet (as root, or through sudo).
need_packages() {
    local missing=()
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

BUILD_PACKAGES=(build-essential cmake libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev
                libfreetype-dev fonts-dejavu-core espeak-ng libcli11-dev libstb-dev)
# The Windows cross-build (scripts/build-windows.sh) and its test leg under Wine.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev googletest wine wine64 mawk)
# What the test command (scripts/test.sh) and its tests call besides: the virtual display and its tools, the
# fuzzers' compiler, the validators, network namespaces, and file for cpack's Debian package.
# scripts/check-programs.sh (the test `programs`) fails on a program that comes from none of these.
TEST_PACKAGES=(xvfb xauth xdotool imagemagick x11-utils libx11-dev libxtst-dev clang libclang-rt-14-dev
               iproute2 unzip desktop-file-utils appstream evilwm xfonts-base file binutils)

build_all() {
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE="${SKARVEL_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
    cmake --build "$BUILD" -j"$(nproc)"
}
