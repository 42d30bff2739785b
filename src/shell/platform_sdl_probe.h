// A seam for the window tests' probe program: a function the SDL platform calls on the game's thread after
// every present, where the probe drives SDL (a virtual controller) and reads the window's state.
#pragma once

void platform_sdl_set_probe(void (*hook)());
