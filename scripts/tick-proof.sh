#!/usr/bin/env bash
# Proves the match tick bit for bit. skarvel-tickproof, built at -O0 and at -O3, plays the same seeded random
# matches three times: -O0, -O3, and -O3 with SKARVEL_PORTABLE=1. Every variant must give every match the same
# hash, and so must the reference file when one is named.
#
#   scripts/tick-proof.sh [--matches N] [--first S] [--ms-per-match T] [--jobs J] [--record] [REFERENCE]
#
# With REFERENCE the hashes are compared with it (its first line names the matches it holds, which are then the
# ones played); with --record they are written to it once the three variants agree. Exits 1 naming the first
# seed that differs. Record the reference with the tick as it is before a change, check with the one after it.
source "$(dirname "$0")/common.sh"

matches=3000
first=1
length=20000
jobs=$(nproc)
record=0
reference=""
chosen=""

usage() {
    sed -n '2,10s/^# \{0,1\}//p' "$0"
    exit 2
}

while [ $# -gt 0 ]; do
    case $1 in
    --matches) matches=$2; chosen+=" matches"; shift 2 ;;
    --first) first=$2; chosen+=" first"; shift 2 ;;
    --ms-per-match) length=$2; chosen+=" length"; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --record) record=1; shift ;;
    -h | --help) usage ;;
    -*) echo "tick-proof: unknown option $1" >&2; usage ;;
    *) reference=$1; shift ;;
    esac
done
for n in "$matches" "$first" "$length" "$jobs"; do
    [[ $n =~ ^[0-9]+$ ]] || { echo "tick-proof: '$n' is not a number" >&2; exit 2; }
done
[ "$jobs" -ge 1 ] || jobs=1
[ "$record" -eq 0 ] || [ -n "$reference" ] || { echo "tick-proof: --record needs a REFERENCE file" >&2; exit 2; }

header_of() {
    echo "# skarvel-tickproof first=$first matches=$matches ms-per-match=$length"
}

# A reference names its own matches; options that say otherwise are a mistake, not a smaller check.
if [ -n "$reference" ] && [ "$record" -eq 0 ]; then
    [ -r "$reference" ] || { echo "tick-proof: cannot read $reference (record it with --record)" >&2; exit 2; }
    line=$(head -n 1 "$reference")
    if [[ $line =~ first=([0-9]+)\ matches=([0-9]+)\ ms-per-match=([0-9]+) ]]; then
        for pair in "first:${BASH_REMATCH[1]}" "matches:${BASH_REMATCH[2]}" "length:${BASH_REMATCH[3]}"; do
            name=${pair%%:*} value=${pair#*:}
            if [[ $chosen == *" $name"* ]] && [ "${!name}" != "$value" ]; then
                echo "tick-proof: $reference holds $name $value, not ${!name}" >&2
                exit 2
            fi
            printf -v "$name" '%s' "$value"
        done
    else
        echo "tick-proof: $reference does not start with '$(header_of)'" >&2
        exit 2
    fi
fi

# Own build folders, the tool and the core only. -ffp-contract=off comes from the project's flags; each build
# is checked for it, since without it -O3 may fuse multiply-adds and the proof would chase rounding.
build_variant() {
    local dir=$1 type=$2 flags=$3
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "-DCMAKE_CXX_FLAGS_${type^^}=$flags" \
          -DSKARVEL_WITH_SDL=OFF -DSKARVEL_TESTS=OFF -DSKARVEL_BENCH=OFF >/dev/null
    cmake --build "$dir" -j"$jobs" --target skarvel-tickproof >/dev/null
    local commands bad
    commands=$(grep '"command"' "$dir/compile_commands.json")
    bad=$( (grep -v -- "-ffp-contract=off" <<<"$commands" || true; grep -v -- " $flags " <<<"$commands" || true) | wc -l)
    if [ "$bad" -ne 0 ]; then
        echo "tick-proof: $dir has $bad compile commands without $flags and -ffp-contract=off" >&2
        exit 1
    fi
}

O0=$ROOT/build-proof-O0
O3=$ROOT/build-proof-O3
start=$SECONDS
build_variant "$O0" Debug -O0
build_variant "$O3" Release -O3
echo "built -O0 and -O3 in $((SECONDS - start))s"

# Seeds first … first+matches-1 in one range per process; the parts are joined in seed order.
play() {
    local tool=$1 out=$2
    local per=$(((matches + jobs - 1) / jobs)) s=$first end=$((first + matches)) k=0 pids=()
    [ "$per" -ge 1 ] || per=1
    while [ "$s" -lt "$end" ]; do
        local n=$per
        [ $((s + n)) -le "$end" ] || n=$((end - s))
        "$tool" --first "$s" --count "$n" --ms-per-match "$length" >"$out.part$k" &
        pids+=($!)
        s=$((s + n))
        k=$((k + 1))
    done
    local failed=0
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    [ "$failed" -eq 0 ] || { echo "tick-proof: $tool failed" >&2; exit 1; }
    : >"$out"
    for ((i = 0; i < k; i++)); do cat "$out.part$i" >>"$out"; rm -f "$out.part$i"; done
}

# The seed of the first line where two lists of 'seed hash' differ, or nothing.
first_difference() {
    paste -d ' ' <(grep -v '^#' "$1") <(grep -v '^#' "$2") |
        awk '$1 != $3 || $2 != $4 { print ($1 != "" ? $1 : $3); exit }'
}

# The summaries of the parts, summed: matches, milliseconds and how often each rare rule acted.
totals() {
    grep '^# matches=' "$1" | tr ' ' '\n' | grep '=' |
        awk -F= '{ if (!($1 in sum)) order[n++] = $1; sum[$1] += $2 }
                 END { for (i = 0; i < n; i++) printf "%s%s=%d", (i ? " " : ""), order[i], sum[order[i]] }'
}

names=("-O0" "-O3" "-O3 SKARVEL_PORTABLE=1")
outputs=("$O0/tickproof.txt" "$O3/tickproof.txt" "$O3/tickproof-portable.txt")
for v in 0 1 2; do
    t0=$(date +%s.%N)
    case $v in
    0) play "$O0/run/skarvel-tickproof" "${outputs[0]}" ;;
    1) play "$O3/run/skarvel-tickproof" "${outputs[1]}" ;;
    2) SKARVEL_PORTABLE=1 play "$O3/run/skarvel-tickproof" "${outputs[2]}" ;;
    esac
    t1=$(date +%s.%N)
    sum=$(totals "${outputs[$v]}")
    ms=$(sed -n 's/.*\bms=\([0-9]*\).*/\1/p' <<<"$sum")
    played=$(grep -vc '^#' "${outputs[$v]}" || true)
    printf '%-24s %d matches, %d simulated ms, %s s\n' "${names[$v]}" "$played" "$ms" \
           "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')"
    [ "$played" -eq "$matches" ] || { echo "tick-proof: ${names[$v]} played $played of $matches matches" >&2; exit 1; }
done
echo "rules reached: $(totals "${outputs[1]}" | sed 's/^matches=[0-9]* ms=[0-9]* //')"

status=0
for v in 1 2; do
    seed=$(first_difference "${outputs[0]}" "${outputs[$v]}")
    if [ -n "$seed" ]; then
        echo "DIFFERS: ${names[$v]} against -O0, first at seed $seed"
        status=1
    fi
done

if [ -n "$reference" ]; then
    if [ "$record" -eq 1 ]; then
        if [ "$status" -ne 0 ]; then
            echo "tick-proof: the variants disagree; $reference not recorded" >&2
            exit 1
        fi
        { header_of; grep -v '^#' "${outputs[1]}"; echo "# $(totals "${outputs[1]}")"; } >"$reference"
        echo "recorded $matches matches in $reference"
    else
        for v in 0 1 2; do
            seed=$(first_difference "$reference" "${outputs[$v]}")
            if [ -n "$seed" ]; then
                echo "DIFFERS: ${names[$v]} against $reference, first at seed $seed"
                status=1
            fi
        done
    fi
fi

if [ "$status" -eq 0 ]; then
    echo "tick proof: every match the same in all variants${reference:+ and in $reference}"
fi
echo "whole proof $((SECONDS - start))s"
exit $status
