// Composes one whole frame: decal, mirror flip, rink, scene or lobby, HUD. The driver runs the steps.
#pragma once

// The network ring the scene draws is the one the tick pulls along.
#include "match/powerups.h"

// Whether the surface is the flipped one; it changes only in frame_prepare.
extern bool g_surface_flipped;
// False skips the pixels of render_frame while every other effect of the frame happens; for tools that look
// at only some frames' pictures.
extern bool g_draw_picture;

// Before the mode step: the discarded random value, message aging, a pending decal and the mirror rule.
// True when the mirror changed g_surface_flipped, so the surface must be re-made.
bool frame_prepare();

// The drawing, after the mode step, in two halves that only read the records and write pixels. A lobby
// click is acted on between them, just after its row is drawn, so the rows drawn later already show it.
void draw_frame_to_click();
void draw_frame_from_click();
// The position code the frame's pending click asks for on the lobby screen, or -1.
int frame_lobby_click();

// Whether this machine's view is to be shown upside down: a player of the other team has a running mirror.
bool mirror_wanted();
