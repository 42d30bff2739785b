// Start-up cost: constructing the records, reading the settings, loading every picture, the minimap.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "render/bitmaps.h"
#include "shell/driver.h"

static void BM_Startup(benchmark::State& state)
{
    if (chdir(SKARVEL_RUN_DIR) != 0) {
        state.SkipWithError("no run folder");
        return;
    }
    for (auto _ : state) {
        program_construct();
        load_assets();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond);
