// Composes one whole frame: decal, mirror flip, the mode step, rink, scene or lobby, HUD.
#pragma once

extern bool g_surface_flipped;
// False skips the pixels of render_frame while every other effect of the frame happens; for tools that look
// at only some frames' pictures.
extern bool g_draw_picture;

void render_frame();

// Whether this machine's view is to be shown upside down: a player of the other team has a running mirror.
bool mirror_wanted();

// The segments of one side's network ring as slot pairs (from, to), in drawing order; returns their count.
constexpr int MaxRingSegments = 16;
int network_ring(int side, int segments[MaxRingSegments][2]);
