#!/usr/bin/env bash
# Fails when the test command (scripts/*.sh) or a test calls a program that a fresh Debian would not have: one
# that comes from no package the scripts install (BUILD_PACKAGES, WINDOWS_PACKAGES, TEST_PACKAGES in
# common.sh, with what those depend on) and is not in Debian's essential set.
# The programs are those named below, which must all be there, and every word of the scripts and every string
# of the tests that names a program on this machine's PATH, so a new call is checked on the machine it was
# written on. Uses only bash, grep, sed, sort and dpkg: what every Debian has.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

# What the test command and its tests call by name; all of them must be installed.
required=(apt-get dpkg-query cmake ctest cpack g++ clang++ nproc flock awk Xvfb xauth xdpyinfo xdotool import
          convert evilwm ip unzip desktop-file-validate appstreamcli file dpkg-deb dpkg-shlibdeps dpkg-source nm
          wine wineboot wineserver x86_64-w64-mingw32-g++ x86_64-w64-mingw32-objdump)

status=0
fail() {
    echo "check-programs: $*" >&2
    status=1
}

# --- the packages allowed: the scripts' lists and their dependencies, closed, plus the essential set.
declare -A allowed provider depends
# '#' between the fields: tabs would run together where a field is empty.
while IFS='#' read -r pkg essential provides deps; do
    pkg=${pkg%%:*}
    [ "$essential" = yes ] && allowed[$pkg]=1
    depends[$pkg]=$deps
    IFS=',' read -ra names <<<"$provides"
    for p in "${names[@]}"; do
        p=$(sed -E 's/\(.*\)//; s/[[:space:]]//g' <<<"$p")
        [ -n "$p" ] && provider[$p]="${provider[$p]:-} $pkg"
    done
done < <(dpkg-query -W -f='${Package}#${Essential}#${Provides}#${Depends}, ${Pre-Depends}\n' 2>/dev/null)

# apt is what the scripts install with: every Debian has it, essential or not.
queue=(apt "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${TEST_PACKAGES[@]}")
declare -A seen
while [ ${#queue[@]} -gt 0 ]; do
    name=${queue[0]}
    queue=("${queue[@]:1}")
    [ -n "${seen[$name]:-}" ] && continue
    seen[$name]=1
    # A virtual name is every package that provides it; a real one is itself.
    for pkg in $name ${provider[$name]:-}; do
        [ -n "${depends[$pkg]+x}" ] || continue
        allowed[$pkg]=1
        # "a (>= 1) | b:any, c" gives a, b and c: every alternative installed counts.
        for dep in $(sed -E 's/\([^)]*\)//g; s/:[a-z0-9]+//g; s/[,|]/ /g' <<<"${depends[$pkg]}"); do
            [ -n "${seen[$dep]:-}" ] || queue+=("$dep")
        done
    done
done

# --- the programs called.
declare -A called
for p in "${required[@]}"; do
    called[$p]="required"
    command -v "$p" >/dev/null || fail "$p is not installed; the test command calls it (see 'required' in $0)"
done
shells=("$root"/scripts/*.sh "$root"/tests/windows/*.sh "$root"/.ci/run)
# The first word of each command: at a line's start, or after | && || ; ( $( or a keyword that leads one.
command_words() {
    sed -E 's/^[[:space:]]*#.*//; s/[[:space:]]#.*//; s/(\|\||&&|\$\(|[|;(`])/\n/g' "$1" |
        sed -E 's/^[[:space:]]+//; :k; s/^(if|then|do|else|elif|while|until|!|exec|time|command -v|"?\$sudo"?|[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])?\+?=[^[:space:]]*)([[:space:]]+|$)//; tk' |
        grep -oE '^[A-Za-z][A-Za-z0-9_.+-]*' | sort -u
}
for f in "${shells[@]}"; do
    [ -f "$f" ] || continue
    for w in $(command_words "$f"); do
        [ -z "${called[$w]:-}" ] && called[$w]="${f#"$root"/}"
    done
done
# The tests start programs from strings: "/path/to/program", a string that starts with a word and a space
# ("xdotool search ..."), or execlp's first.
# Words the tests read in the server's log, not programs they start, though a system may have one so named.
log_words=":shutdown:"
while IFS= read -r w; do
    case "$log_words" in *":$w:"*) continue ;; esac
    [ -z "${called[$w]:-}" ] && called[$w]="a test's string"
done < <(grep -rhoE '"(/[A-Za-z0-9_./+-]+"|[A-Za-z][A-Za-z0-9_.+-]* )|execl?p?\("[A-Za-z][A-Za-z0-9_.+-]*"' "$root/tests" \
             --include=*.cpp --include=*.h | sed -E 's/^execl?p?\(//; s/^"//; s/[" ]$//' | sort -u)

# Every file each program may be (merged /usr: dpkg may know it under /bin or /usr/bin, or as its link's
# target; a program earlier on PATH than Debian's, as in /usr/local, is passed over for Debian's).
paths=()
declare -A words_of
for w in "${!called[@]}"; do
    [ "$(type -t "$w" 2>/dev/null || true)" = file ] || [[ $w == /* && -x $w && -f $w ]] || continue
    for path in $(type -ap "$w" 2>/dev/null || echo "$w"); do
        real=$(readlink -f "$path")
        for candidate in "$path" "$real" "${path/#\/usr\/bin/\/bin}" "${path/#\/bin/\/usr\/bin}" \
            "${real/#\/usr\/bin/\/bin}" "${real/#\/bin/\/usr\/bin}"; do
            case " ${words_of[$candidate]:-} " in *" $w "*) ;; *) words_of[$candidate]="${words_of[$candidate]:-} $w" ;; esac
            paths+=("$candidate")
        done
    done
done

declare -A package_of
while IFS= read -r line; do
    # "pkg[:arch][, pkg2]: /path"
    path=${line##*: }
    pkgs=${line%: *}
    for w in ${words_of[$path]:-}; do
        for pkg in ${pkgs//,/ }; do package_of[$w]="${package_of[$w]:-} ${pkg%%:*}"; done
    done
done < <(dpkg -S $(printf '%s\n' "${paths[@]}" | sort -u) 2>/dev/null || true)

checked=0
declare -A done_word
for path in "${!words_of[@]}"; do
    for w in ${words_of[$path]}; do
        [ -n "${done_word[$w]:-}" ] && continue
        done_word[$w]=1
        checked=$((checked + 1))
        if [ -z "${package_of[$w]:-}" ]; then
            fail "$w ($(command -v "$w"), called in ${called[$w]}) belongs to no Debian package"
            continue
        fi
        ok=0
        for pkg in ${package_of[$w]}; do [ -n "${allowed[$pkg]:-}" ] && ok=1; done
        [ $ok -eq 1 ] || fail "$w (called in ${called[$w]}) comes from$(tr ' ' '\n' <<<"${package_of[$w]}" | sort -u | tr '\n' ' ')" \
            "which the scripts do not install and which is not essential: add it to a list in scripts/common.sh"
    done
done
[ $status -eq 0 ] && echo "check-programs: $checked programs, each from a package the scripts install or an essential one"
exit $status
