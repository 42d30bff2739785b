/*
 * Keeps one process-wide switch for the AVX2 lanes, set during static initialisation and
 * changeable later.
 */
#include "physics/lanes.h"

#include <cstdlib>
#include <cstring>

namespace {

bool lanes_wanted()
{
    const char* forced = std::getenv("SKARVEL_PORTABLE");
    // Unset, empty or exactly "0" leaves the choice to the processor; "00" already forces the
    // plain code.
    if (forced && *forced && std::strcmp(forced, "0") != 0) return false;
    return lanes_available();
}

bool g_lanes = lanes_wanted();

} // namespace

bool lanes_available()
{
#ifdef SKARVEL_TICK_LANES
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool lanes_on()
{
    return g_lanes;
}

void lanes_enable(bool on)
{
    // Asking for lanes without AVX2 leaves them off.
    g_lanes = on && lanes_available();
}
