// The window-sized frame, the rink canvas, the camera and the field view copy.
#pragma once

#include <cstdint>

#include "world/world.h"

struct Framebuffer {
    uint32_t* pixels; // owned by the platform surface
    int width;
    int height;
};

extern Framebuffer g_fb;
constexpr int FieldWidth = RinkWidth;
constexpr int FieldHeight = RinkHeight;
extern uint32_t g_field_canvas[FieldWidth * FieldHeight];
extern int g_camera_x;
extern int g_camera_y;
// A replay's camera: centred on this point instead of on the local player while `on` (the puck followed).
struct CameraFocus {
    bool on;
    double x, y;
};
extern CameraFocus g_camera_focus;

// Inline: lines, dots and the overlay's glyphs write their pixels one at a time through it.
inline void put_pixel(int x, int y, uint32_t colour)
{
    if (x < 0 || x >= g_fb.width || y < 0 || y >= g_fb.height) return;
    g_fb.pixels[y * g_fb.width + x] = colour;
}

// The pictures (sprites, masks, fonts) stay as they are while a frame is drawn, so what is worked out from them,
// a mask's opaque rectangle or a glyph's ink rows, is kept from picture_frame_begin to picture_frame_end and
// worked out again in the next frame. Outside a frame every call of picture_epoch gives a new number, so nothing
// is kept and a test may repaint a picture between any two calls.
void picture_frame_begin();
void picture_frame_end();
// The same number for every call within one frame, and never the same in two frames.
uint64_t picture_epoch();
// Follows the local player, kept inside the canvas.
void camera_update();
void blit_field_view(int camera_x, int camera_y);
