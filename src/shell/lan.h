// The shell's uses of LAN discovery: the --find listing and the join that waits for the first host found.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int FindListMs = 2000;

// Looks for hosts on port for duration_ms, then writes one line per host found to out. The exit status: 0,
// or 1 when no socket could be had.
int lan_find_run(uint16_t port, int duration_ms, FILE* out);
