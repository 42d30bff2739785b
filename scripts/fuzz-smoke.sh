#!/bin/sh
# Builds the datagram fuzzers with clang and runs each briefly; non-zero on a crash or build failure.
# FUZZ_SECONDS sets the time per fuzzer (default 15), FUZZ_BUILD the build folder.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$src/build-fuzz}
seconds=${FUZZ_SECONDS:-15}
cxx=$(command -v clang++ || command -v clang++-14)

cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSKARVEL_WITH_SDL=OFF -DSKARVEL_TESTS=OFF -DSKARVEL_BENCH=OFF >/dev/null
targets="fuzz_host_lobby fuzz_host_game fuzz_client_lobby fuzz_client_game fuzz_host_ours fuzz_client_block"
# shellcheck disable=SC2086
cmake --build "$build" -j4 --target $targets

status=0
for t in $targets; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  seeds="$src/fuzz/seeds/${t#fuzz_}"
  echo "== $t for ${seconds}s"
  if ! (cd "$build" && "$build/run/$t" -max_total_time="$seconds" -max_len=1024 -timeout=5 \
        -print_final_stats=1 "$corpus" "$seeds" 2>"$build/$t.log"); then
    echo "$t found a fault; see $build/$t.log" >&2
    tail -n 40 "$build/$t.log" | tr -cd "\11\12\15\40-\176" >&2
    status=1
  else
    grep -aE "stat::number_of_executed_units|stat::peak_rss_mb" "$build/$t.log" || true
  fi
done
exit $status
