// Whether the tick runs its AVX2 lanes: on where the processor has AVX2, off with SKARVEL_PORTABLE=1 in the
// environment (to compare them with the plain code) or when a test turns them off. Both give the same bits.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define SKARVEL_TICK_LANES 1
#endif

bool lanes_available();
bool lanes_on();
void lanes_enable(bool on);
