// Composes one whole frame: decal, mirror flip, the mode step, rink, scene or lobby, HUD.
#pragma once

extern bool g_surface_flipped;

void render_frame();
