// Composes one whole frame: decal, mirror flip, rink, scene or lobby, HUD. The driver runs the steps.
#pragma once

// The network ring the scene draws is the one the tick pulls along.
#include "match/match.h"
#include "match/powerups.h"

// False skips the pixels of render_frame while every other effect of the frame happens; for tools that look
// at only some frames' pictures.
extern bool g_draw_picture;

// The drawing's share of the frame's start: the decal the match left, stamped into the field picture.
void frame_start_draw(const FrameStart& start);

// The drawing, after the mode step, in two halves that only read the records and write pixels. A lobby
// click is acted on between them, just after its row is drawn, so the rows drawn later already show it.
void draw_frame_to_click();
void draw_frame_from_click();
// The position code the frame's pending click asks for on the lobby screen, or -1.
int frame_lobby_click();

