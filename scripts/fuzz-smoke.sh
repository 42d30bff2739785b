#!/bin/sh
# Builds every fuzzer with clang and runs each briefly; non-zero on a crash or build failure.
# FUZZ_SECONDS sets the time per fuzzer (default 15), FUZZ_JOBS how many run at once (default 2),
# FUZZ_BUILD the build folder.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$src/build-fuzz}
seconds=${FUZZ_SECONDS:-15}
jobs=${FUZZ_JOBS:-2}
cxx=$(command -v clang++ || command -v clang++-14)

cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSKARVEL_WITH_SDL=OFF -DSKARVEL_TESTS=OFF -DSKARVEL_BENCH=OFF >/dev/null
targets=$(tr ';' ' ' <"$build/fuzz_targets.txt")
# shellcheck disable=SC2086
if ! cmake --build "$build" -j"$(nproc)" --target $targets fuzz_seed_writer >"$build/build.log" 2>&1; then
  grep -aE "error|Error" "$build/build.log" | head -n 40 >&2
  exit 1
fi
rm -rf "$build/seeds"
"$build/run/fuzz_seed_writer" "$build/seeds"

# Several datagrams of the largest size fit in one input.
max_len=16384

run_one() {
  t=$1
  name=${t#fuzz_}
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  set -- "$corpus"
  for seeds in "$src/fuzz/seeds/$name" "$build/seeds/$name"; do
    [ -d "$seeds" ] && set -- "$@" "$seeds"
  done
  if (cd "$build" && "$build/run/$t" -max_total_time="$seconds" -max_len=$max_len -timeout=5 -rss_limit_mb=2048 \
      -print_final_stats=1 "$@" >"$build/$t.log" 2>&1); then
    execs=$(grep -a "stat::number_of_executed_units" "$build/$t.log" | awk '{print $2}')
    cov=$(grep -aoE "cov: [0-9]+" "$build/$t.log" | tail -n 1 | awk '{print $2}')
    echo "$t: ${seconds}s, ${execs:-?} executions, cov ${cov:-?}"
  else
    echo "$t found a fault; see $build/$t.log" >&2
    tail -n 40 "$build/$t.log" | tr -cd "\11\12\15\40-\176" >&2
    return 1
  fi
}

status=0
running=0
pids=""
for t in $targets; do
  run_one "$t" &
  pids="$pids $!"
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    for p in $pids; do wait "$p" || status=1; done
    pids=""
    running=0
  fi
done
for p in $pids; do wait "$p" || status=1; done
exit $status
